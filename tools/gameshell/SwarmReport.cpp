/*
 * Assembles a run's figures into one HTML string and saves it. ReportHtml joins three fixed pieces
 * of page text with two JSON documents between them; Embedded writes each document so that it can
 * sit inside a script element, and the page's own code parses both when it is opened. All drawing
 * happens in the browser, so C++ and page meet only in element ids and JSON keys: a key renamed in
 * the summary or timeline has to change in the script too.
 */
#include "tools/gameshell/SwarmReport.h"

#include <filesystem>

#include "tools/gameshell/SwarmSummary.h"

namespace {

// The page: styles, a script that draws from the embedded data, and nothing from outside.
const char* kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Swarm report</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d2330; background: #fafbfc; }
h1 { font-size: 20px; margin: 0 0 4px; } h2 { font-size: 16px; margin: 28px 0 8px; }
.verdict { display: inline-block; padding: 2px 10px; border-radius: 10px; color: #fff; font-weight: 600; }
.pass { background: #1f883d; } .fail { background: #cf222e; }
table { border-collapse: collapse; margin: 4px 0; } td, th { padding: 3px 10px; border-bottom: 1px solid #dde1e6; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.chart { background: #fff; border: 1px solid #dde1e6; border-radius: 6px; margin: 6px 0; }
.legend span { margin-right: 14px; white-space: nowrap; } .legend i { display: inline-block; width: 10px; height: 10px; margin-right: 4px; }
.bar { background: #cf222e; height: 10px; display: inline-block; }
code, pre { font: 12px ui-monospace, monospace; } dl { display: grid; grid-template-columns: max-content auto; gap: 2px 14px; }
dt { color: #57606a; } dd { margin: 0; }
</style>
</head>
<body>
<h1>Swarm report</h1>
<div id="head"></div>
<h2>Figures</h2><dl id="figures"></dl>
<h2>Thresholds</h2><div id="thresholds"></div>
<h2>Clients by state</h2><div id="clients"></div>
<h2>Frames per second</h2><div id="fps"></div>
<h2>Latency percentiles over time</h2><div id="latency"></div>
<h2>Latencies over the run</h2><div id="latency-table"></div>
<h2>Failures by reason</h2><div id="failures"></div>
<script type="application/json" id="summary">)html";

// Ends the summary element that kHead leaves open and opens the timeline's, so the two JSON texts
// go directly before and after this piece. The application/json type keeps the browser from
// running the content; the script reads it as text by the ids summary and timeline.
const char* kMiddle = R"html(</script>
<script type="application/json" id="timeline">)html";

const char* kScript = R"html(</script>
<script>
"use strict";
window.onerror = function (message) {
  var pre = document.createElement("pre");
  pre.id = "report-error";
  pre.textContent = String(message);
  document.body.appendChild(pre);
  document.body.setAttribute("data-rendered", "error");
};
(function () {
  var summary = JSON.parse(document.getElementById("summary").textContent);
  var timeline = JSON.parse(document.getElementById("timeline").textContent);
  var NS = "http://www.w3.org/2000/svg";
  var colors = ["#0969da", "#1f883d", "#bf8700", "#8250df", "#cf222e", "#57606a", "#e16f24", "#1b7c83"];

  function el(tag, attrs, text) {
    var e = document.createElement(tag);
    for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svg(tag, attrs, text) {
    var e = document.createElementNS(NS, tag);
    for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function fmt(v, digits) {
    if (v === null || v === undefined) return "-";
    if (Math.abs(v) >= 1000 || v === Math.round(v)) return String(Math.round(v));
    return v.toFixed(digits === undefined ? 3 : digits);
  }
  function niceMax(v) {
    if (!(v > 0)) return 1;
    var p = Math.pow(10, Math.floor(Math.log10(v)));
    var steps = [1, 2, 2.5, 5, 10];
    for (var i = 0; i < steps.length; i++) if (steps[i] * p >= v) return steps[i] * p;
    return 10 * p;
  }

  // A line chart: series [{name, points: [[t, v], ...]}]; its figures go on the svg's data- attributes.
  // Every chart spans the whole run, so that they line up.
  var runSeconds = Math.max(1, summary.seconds);
  function tick(v) { return String(Number(v.toPrecision(3))); }
  function lineChart(parent, id, series, unit) {
    var W = 860, H = 220, L = 64, R = 16, T = 12, B = 28;
    var vMax = 0;
    series.forEach(function (s) { s.points.forEach(function (p) { vMax = Math.max(vMax, p[1]); }); });
    var yTop = niceMax(vMax), xTop = runSeconds;
    var g = svg("svg", { id: id, class: "chart", width: W, height: H, viewBox: "0 0 " + W + " " + H, "data-max": fmt(vMax, 6) });
    function x(t) { return L + (W - L - R) * t / xTop; }
    function y(v) { return T + (H - T - B) * (1 - v / yTop); }
    for (var i = 0; i <= 4; i++) {
      var v = yTop * i / 4;
      g.appendChild(svg("line", { x1: L, x2: W - R, y1: y(v), y2: y(v), stroke: "#eef0f3" }));
      g.appendChild(svg("text", { x: L - 6, y: y(v) + 4, "text-anchor": "end", "font-size": 11, fill: "#57606a" }, tick(v) + (unit ? " " + unit : "")));
    }
    for (var j = 0; j <= 5; j++) {
      var t = xTop * j / 5;
      g.appendChild(svg("text", { x: x(t), y: H - 8, "text-anchor": "middle", "font-size": 11, fill: "#57606a" }, (xTop < 10 ? t.toFixed(1) : String(Math.round(t))) + " s"));
    }
    var legend = el("div", { class: "legend" });
    series.forEach(function (s, k) {
      var color = colors[k % colors.length];
      var last = s.points.length ? s.points[s.points.length - 1][1] : 0;
      var peak = 0;
      s.points.forEach(function (p) { peak = Math.max(peak, p[1]); });
      if (s.points.length) {
        var d = s.points.map(function (p, n) { return (n ? "L" : "M") + x(p[0]).toFixed(1) + " " + y(p[1]).toFixed(1); }).join(" ");
        g.appendChild(svg("path", { d: d, fill: "none", stroke: color, "stroke-width": 1.8, "data-series": s.name,
                                    "data-peak": fmt(peak, 6), "data-last": fmt(last, 6), "data-points": s.points.length }));
        if (s.points.length === 1)
          g.appendChild(svg("circle", { cx: x(s.points[0][0]), cy: y(s.points[0][1]), r: 3, fill: color }));
      }
      var item = el("span");
      var swatch = el("i");
      swatch.style.background = color;
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(s.name + " (peak " + (unit ? fmt(peak) + " " + unit : tick(peak)) + ")"));
      legend.appendChild(item);
    });
    parent.appendChild(g);
    parent.appendChild(legend);
    return g;
  }

  function figure(name, id, value) {
    var list = document.getElementById("figures");
    list.appendChild(el("dt", {}, name));
    list.appendChild(el("dd", { id: id, "data-value": value }, String(value)));
  }
  function table(parent, head, rows) {
    var t = el("table");
    var tr = el("tr");
    head.forEach(function (h) { tr.appendChild(el("th", {}, h)); });
    t.appendChild(tr);
    rows.forEach(function (r) {
      var row = el("tr");
      r.forEach(function (c) {
        if (c instanceof Node) { var td = el("td"); td.appendChild(c); row.appendChild(td); }
        else row.appendChild(el("td", typeof c === "number" ? { class: "n" } : {}, typeof c === "number" ? fmt(c) : c));
      });
      t.appendChild(row);
    });
    parent.appendChild(t);
    return t;
  }

  // The head: what ran and the verdict.
  var pass = summary.exit_status === 0;
  var head = document.getElementById("head");
  head.appendChild(el("span", { class: "verdict " + (pass ? "pass" : "fail"), id: "verdict" }, pass ? "passed" : "failed"));
  head.appendChild(document.createTextNode(" " + summary.app + ": " + summary.clients.shard + " clients" +
    (summary.shard.count > 1 ? " (shard " + summary.shard.index + " of " + summary.shard.count + ", " + summary.clients.swarm + " in all)" : "") +
    (summary.stages ? ", stages " + summary.stages : "") + ", " + fmt(summary.seconds, 1) + " s, exit status " + summary.exit_status));

  var peakInGame = 0, peakFps = 0;
  timeline.forEach(function (s) { peakInGame = Math.max(peakInGame, s.in_game); peakFps = Math.max(peakFps, s.fps); });
  figure("clients", "clients-total", summary.clients.shard);
  figure("started", "clients-started", summary.clients.started);
  figure("ended cleanly", "clients-done", summary.clients.done);
  figure("failed", "clients-failed", summary.clients.failed);
  figure("most in game at once", "peak-in-game", peakInGame);
  figure("frames", "frames-total", summary.frames.total);
  figure("peak frames per second", "peak-fps", Math.round(peakFps));
  figure("downloaded bytes", "download-bytes", summary.traffic.download_bytes);
  figure("seconds", "run-seconds", fmt(summary.seconds, 1));

  var thresholds = document.getElementById("thresholds");
  if (!summary.thresholds.length) thresholds.appendChild(el("p", {}, "None given: the run passes when no client failed."));
  else table(thresholds, ["threshold", "measured", "outcome"], summary.thresholds.map(function (t) {
    var outcome = el("span", { class: "verdict " + (t.ok ? "pass" : "fail"), "data-threshold": t.threshold, "data-ok": t.ok }, t.ok ? "held" : "crossed");
    return [el("code", {}, t.threshold), t.shown, outcome];
  }));

  var states = ["waiting", "starting", "updating", "in_game", "connected", "done", "failed"];
  var stateSeries = states.map(function (k) { return { name: k, points: timeline.map(function (s) { return [s.t, s[k]]; }) }; });
  if (timeline.some(function (s) { return s.target >= 0; }))
    stateSeries.push({ name: "stage target", points: timeline.filter(function (s) { return s.target >= 0; }).map(function (s) { return [s.t, s.target]; }) });
  lineChart(document.getElementById("clients"), "chart-clients", stateSeries, "");
  lineChart(document.getElementById("fps"), "chart-fps", [
    { name: "frames per second", points: timeline.map(function (s) { return [s.t, s.fps]; }) }], "");

  var latency = document.getElementById("latency");
  var names = Object.keys(summary.latency);
  if (!names.length) latency.appendChild(el("p", {}, "No latencies were measured."));
  names.forEach(function (name) {
    latency.appendChild(el("h3", {}, name));
    var series = ["p50", "p95", "p99"].map(function (p, k) {
      return { name: name + " " + p, points: timeline.filter(function (s) { return s.latency[name]; }).map(function (s) { return [s.t, s.latency[name][k]]; }) };
    });
    lineChart(latency, "chart-latency-" + name, series, "s");
  });
  if (!names.length) document.getElementById("latency-table").appendChild(el("p", {}, "None."));
  else table(document.getElementById("latency-table"), ["name", "count", "p50 s", "p95 s", "p99 s", "max s"], names.map(function (name) {
    var l = summary.latency[name];
    return [name, l.count, l.p50, l.p95, l.p99, l.max];
  })).id = "latency-summary";

  var failures = document.getElementById("failures");
  if (!summary.failures.length) failures.appendChild(el("p", { id: "no-failures" }, "No client failed."));
  else {
    var most = summary.failures[0].count;
    table(failures, ["clients", "", "reason", "example"], summary.failures.map(function (f) {
      var bar = el("span", { class: "bar", "data-reason": f.reason, "data-count": f.count });
      bar.style.width = Math.max(2, 160 * f.count / most) + "px";
      var example = el("details");
      example.appendChild(el("summary", {}, "client " + f.example.client + ": " + f.example.log));
      example.appendChild(el("pre", { class: "tail" }, f.example.tail || "(the log could not be read)"));
      return [f.count, bar, el("code", {}, f.reason), example];
    })).id = "failure-table";
  }
  document.body.setAttribute("data-rendered", "ok");
})();
</script>
</body>
</html>
)html";

// JSON inside a script element: "</script" or "<!--" in a log line would end or bend the
// element, so no '<' is left as it is ('<' only occurs within strings, where \u003c means it).
std::string Embedded(const nlohmann::json& j) {
    std::string text = j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

// Timelines up to this many samples are embedded whole. Longer ones are thinned to at most this
// many evenly spaced samples, plus the last one if it was not among them, so a page can hold 1801.
constexpr size_t kMostPoints = 1800;

}  // namespace

// Thins a copy, so the caller's timeline stays complete. The page takes its peak figures (most in
// game at once, peak frames per second) from the samples embedded here, so on a long run they
// describe the thinned timeline, whereas the totals come from the summary, which is embedded
// whole.
std::string ReportHtml(const nlohmann::json& summary, const nlohmann::json& timeline) {
    nlohmann::json drawn = timeline;
    // The type test is needed because size() also counts the keys of an object; a value that is
    // not an array is embedded as it came. The stride below rounds up, so it is at least 2 here:
    // 1801 samples give 3600 / 1800 = 2, and 4000 give 5799 / 1800 = 3.
    if (timeline.is_array() && timeline.size() > kMostPoints) {
        // A long soak: every k-th second, and the last.
        size_t stride = (timeline.size() + kMostPoints - 1) / kMostPoints;
        // drawn still holds the full copy, so it has to be emptied before samples are appended;
        // the loop reads from timeline instead.
        drawn = nlohmann::json::array();
        // For 4000 samples and stride 3 this takes indices 0, 3, 6 up to 3999, 1334 in all.
        // Rounding the stride up is what keeps the count at or below kMostPoints.
        for (size_t i = 0; i < timeline.size(); i += stride) drawn.push_back(timeline[i]);
        // The loop reaches the last index only if it is a multiple of the stride. With 3600
        // samples and stride 2 it stops at 3598, so 3599 is added; with 4000 and stride 3, 3999 is
        // already there and would be drawn twice. Without this line the curves and their data-last
        // values could stop short of the run's end.
        if ((timeline.size() - 1) % stride) drawn.push_back(timeline.back());
    }
    // The leading std::string makes each + a string concatenation, as two char pointers cannot be
    // added. The order follows the tags: the summary fills the element kHead opens, the timeline
    // the one kMiddle opens, and kScript closes that one before its code begins.
    return std::string(kHead) + Embedded(summary) + kMiddle + Embedded(drawn) + kScript;
}

bool WriteReport(const std::string& dir, const nlohmann::json& summary, const nlohmann::json& timeline, std::string& error) {
    // The path operator adds the separator where dir lacks one, so "out" and "out/" both lead to
    // index.html inside out. The result and the error text are those of WriteWhole.
    return WriteWhole((std::filesystem::path(dir) / "index.html").string(), ReportHtml(summary, timeline), error);
}
