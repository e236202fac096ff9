#!/usr/bin/env python3
"""The soak's scheduler files in examples/soak/ hold what docs/swarm.md says of them.

    soak_examples_test.py EXAMPLES_DIR

kubectl cannot check a manifest without a cluster (its client-side dry run still asks the API
server for the schema), so the Job is read as YAML and its fields that make it an indexed soak
are checked; the Slurm script is checked by bash's parser and for its array and shard flags.
Exit status 0 when they hold, 1 when not, 77 (skipped) without PyYAML (Debian's python3-yaml).
"""
import pathlib
import re
import subprocess
import sys

try:
    import yaml
except ImportError:
    print("skipped: PyYAML is not installed (Debian's python3-yaml; scripts/install-deps installs it)")
    sys.exit(77)

examples = pathlib.Path(sys.argv[1])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


job = yaml.safe_load((examples / "kubernetes-job.yaml").read_text())
check(job.get("apiVersion") == "batch/v1" and job.get("kind") == "Job", "a batch/v1 Job")
spec = job.get("spec", {})
check(spec.get("completionMode") == "Indexed", "completionMode Indexed (it sets JOB_COMPLETION_INDEX)")
check(spec.get("completions") == 5 and spec.get("parallelism") == 5, "5 completions, all at once")
pod = spec.get("template", {}).get("spec", {})
check(pod.get("restartPolicy") == "Never", "restartPolicy Never")
container = (pod.get("containers") or [{}])[0]
args = [str(a) for a in container.get("args", [])]


def after(flag):
    return args[args.index(flag) + 1] if flag in args and args.index(flag) + 1 < len(args) else None


check(args[:1] == ["swarm"], "the swarm command")
check(after("--clients") == "10000", "10,000 clients")
check(after("--shard") == "auto/5", "--shard auto/5 (the index from JOB_COMPLETION_INDEX)")
check(after("--metrics-address") == "0.0.0.0", "metrics reachable from the cluster")
ports = [p.get("containerPort") for p in container.get("ports", [])]
check(after("--metrics") is not None and int(after("--metrics")) in ports, "the metrics port is the container's")
annotations = spec.get("template", {}).get("metadata", {}).get("annotations", {})
check(annotations.get("prometheus.io/port") == after("--metrics"), "the scrape annotation names the metrics port")

slurm = examples / "slurm-array.sh"
check(subprocess.run(["bash", "-n", str(slurm)]).returncode == 0, "the Slurm script parses")
text = slurm.read_text()
check(re.search(r"^#SBATCH --array=0-4$", text, re.M) is not None, "an array of 5 tasks, 0 to 4")
check("--shard auto " in text and "--clients 10000" in text, "--shard auto (index and count from Slurm) of 10,000 clients")

for failure in failures:
    print("not so: " + failure)
print("ok" if not failures else "failed")
sys.exit(1 if failures else 0)
