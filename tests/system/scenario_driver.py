"""What every scenario driver under tests/system shares: the harness error,
running a tool, QEMU's common arguments, and the command line (--list, or one
named scenario)."""
import argparse
import os
import subprocess
import sys


class HarnessError(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise HarnessError(f"{os.path.basename(command[0])} failed:\n{result.stderr.strip()}")
    return result.stdout


def qemu_base(machine, cpu, memory, timeout=None):
    """The start of every QEMU command line: the machine, processor and RAM,
    and no network card. A default card needs an option ROM that a machine
    without QEMU's recommended packages lacks, and no scenario uses one."""
    command = ["timeout", str(timeout)] if timeout else []
    return command + ["qemu-system-arm", "-M", machine, "-cpu", cpu, "-m", str(memory), "-nic", "none"]


def scenario_main(prefix, description, scenarios, run_scenario):
    """--list prints the names; otherwise runs one scenario and reports it as
    PREFIX.NAME. Exit 0 only when it passed."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--list", action="store_true", help="print the scenario names")
    parser.add_argument("--target-build", help="the target build directory")
    parser.add_argument("--work-dir", help="where the scenario's files go")
    parser.add_argument("scenario", nargs="?")
    args = parser.parse_args()
    by_name = {s.name: s for s in scenarios}
    if args.list:
        print("\n".join(by_name))
        return 0
    if args.scenario not in by_name or not args.target_build or not args.work_dir:
        parser.error("give --target-build, --work-dir and one of the scenarios (--list)")
    try:
        run_scenario(by_name[args.scenario], args.target_build, args.work_dir)
    except HarnessError as error:
        print(f"{prefix}.{args.scenario}: {error}", file=sys.stderr)
        return 1
    print(f"{prefix}.{args.scenario}: passed")
    return 0
