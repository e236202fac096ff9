#!/usr/bin/env python3
"""A game team's own servers for the end-to-end test: content over HTTP and a game server over
TCP with the team's own message ids, both on loopback with ports chosen by the system.

  team_server.py --content DIR --ready FILE [--fail-once NAME] [--slow-login SEC]

The ready file gets "http=PORT game=PORT" once both listen. HTTP answers GET of the files under
DIR (the version query is DIR/version.txt at /version); --fail-once answers the first request
for a path ending in NAME with 500. The game protocol: frames of a 2-byte little-endian length
and a body starting with a 2-byte id. LOGIN (7001, a string) is answered with 7001 (int 0, the
name again), after --slow-login seconds; MOVE (7002) with 7002 (int steps so far); LOGOUT (7009)
closes the connection.
"""
import argparse
import asyncio
import os
import struct

LOGIN, MOVE, LOGOUT = 7001, 7002, 7009


def frame(body):
    return struct.pack("<H", len(body)) + body


def string(text):
    data = text.encode()
    return struct.pack("<H", len(data)) + data


async def game_client(reader, writer, slow_login):
    steps = 0
    try:
        while True:
            length = struct.unpack("<H", await reader.readexactly(2))[0]
            body = await reader.readexactly(length)
            msg = struct.unpack("<H", body[:2])[0]
            if msg == LOGIN:
                count = struct.unpack("<H", body[2:4])[0]
                name = body[4:4 + count].decode()
                await asyncio.sleep(slow_login)
                writer.write(frame(struct.pack("<Hi", LOGIN, 0) + string(name)))
            elif msg == MOVE:
                steps += 1
                writer.write(frame(struct.pack("<Hi", MOVE, steps)))
            elif msg == LOGOUT:
                break  # the orderly close a logout gets
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    writer.close()


async def http_client(reader, writer, content, failures):
    try:
        request = (await reader.readline()).decode()
        while (await reader.readline()) not in (b"\r\n", b"\n", b""):
            pass
        path = request.split(" ")[1].split("?")[0] if " " in request else "/"
        file = os.path.join(content, "version.txt" if path == "/version" else path.lstrip("/"))
        status, body = "404 Not Found", b"not found"
        for name in list(failures):
            if path.endswith(name):
                failures.remove(name)
                status, body = "500 Internal Server Error", b"try again"
                break
        else:
            real = os.path.realpath(file)
            if real.startswith(os.path.realpath(content) + os.sep) and os.path.isfile(real):
                status, body = "200 OK", open(real, "rb").read()
        print(f"GET {path} {status[:3]}", flush=True)
        writer.write(f"HTTP/1.1 {status}\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n".encode() + body)
        await writer.drain()
    except ConnectionError:
        pass
    writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--content", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--fail-once", action="append", default=[])
    parser.add_argument("--slow-login", type=float, default=0)
    args = parser.parse_args()
    failures = list(args.fail_once)
    http = await asyncio.start_server(lambda r, w: http_client(r, w, args.content, failures), "127.0.0.1", 0)
    game = await asyncio.start_server(lambda r, w: game_client(r, w, args.slow_login), "127.0.0.1", 0)
    ports = (http.sockets[0].getsockname()[1], game.sockets[0].getsockname()[1])
    with open(args.ready + ".tmp", "w") as f:
        f.write(f"http={ports[0]} game={ports[1]}\n")
    os.replace(args.ready + ".tmp", args.ready)
    async with http, game:
        await asyncio.gather(http.serve_forever(), game.serve_forever())


if __name__ == "__main__":
    asyncio.run(main())
