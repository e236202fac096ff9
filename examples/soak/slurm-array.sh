#!/bin/bash
# A soak of 10,000 clients as 5 shards of 2,000: a Slurm job array. Each task is told its shard by
# SLURM_ARRAY_TASK_ID (less SLURM_ARRAY_TASK_MIN) and the shard count by SLURM_ARRAY_TASK_COUNT;
# `--shard auto` reads them, so task I runs the clients whose index i has (i - 1) mod 5 == I.
#
#   sbatch examples/soak/slurm-array.sh
#
# Prometheus scrapes each node's port 9464 (list the nodes, or use its file discovery) and sums
# the shards: sum(gameshell_swarm_clients{state="in_game"}). docs/swarm.md, "Past one machine".
#SBATCH --job-name=gameshell-soak
#SBATCH --array=0-4
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --mem=28G
#SBATCH --time=01:00:00
#SBATCH --output=soak-%A-%a.out
set -euo pipefail

shard=${SLURM_ARRAY_TASK_ID:?run this with sbatch: it is one task of a job array}
data=${TMPDIR:-/tmp}/gameshell-soak-${SLURM_ARRAY_JOB_ID}-${shard}
mkdir -p results

exec ./build/gameshell swarm --app ./build/demo/app --clients 10000 --shard auto \
  --stages "5m:10000,30m:10000,5m:0" \
  --threshold 'login.p95<0.5' --threshold 'failed<1%' \
  --metrics 9464 --metrics-address 0.0.0.0 --linger 60 \
  --data "$data" --summary "results/summary-${shard}.json" --report "results/report-${shard}"
