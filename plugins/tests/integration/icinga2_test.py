#!/usr/bin/env python3
"""Runs the plugins under a real Icinga 2 daemon and checks that the core
records exactly the state, output and performance data each plugin meant.

The daemon runs in a temporary folder with a configuration of its own: every
path constant points into the folder, one host without active checks, one
service per plugin run, checked every second, and a PerfdataWriter that
writes each result to a file. The test stops every process the daemon
started, also when it fails.

Usage: icinga2_test.py CHECK_LOAD_AVERAGE CHECK_COUNTER_RATE CHECK_HOSTILE_TEXTS FIXTURES
Exits 77 (skipped) when no Icinga 2 can be run here.
"""
import ctypes
import grp
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
DEADLINE_SECONDS = 30
STOP_SECONDS = 10
PR_SET_PDEATHSIG = 1

# The hostile plugin's texts as the library must render them: in outputs a
# bar or a control character is a blank, in labels "_", and in units every
# byte that would end or split the field (and a leading digit) is "_".
HOSTILE_SUMMARY = "2 of 2 names forged=1 forged line"
HOSTILE_RECORDS = "in_out=1B_1_1_x_7;;; 'eth 0_rx_'=2_s;;; free__=3%;;;"


def services(plugins, fixtures):
    """Each service: its command, and the state, output and performance data
    the core must record for its first result. Icinga 2 splits every line of
    the output at its first "|" that an "=" follows, joins the records of all
    lines with a blank, and trims the end of the output: a multi-line result
    keeps the newline before its line of records."""
    load_average, counter_rate, hostile = plugins
    return {
        "load-average": {
            "command": [load_average, "--file", fixtures + "/loadavg", "-w", "1,0.5,1", "-c", "2,2,0.58"],
            "state": 2,
            "output": "[CRITICAL] - load average: 0.52, 0.58, 0.59\n"
                      "\t\\_[OK] - 1 minute: 0.52\n\n"
                      "\t\\_[WARNING] - 5 minutes: 0.58\n\n"
                      "\t\\_[CRITICAL] - 15 minutes: 0.59\n",
            "perfdata": "load1=0.520000;1;2;0 load5=0.580000;0.500000;2;0 load15=0.590000;1;0.580000;0",
        },
        # Its state file is prepared with the fixture's own counters ten
        # seconds old, so the first run finds rates of 0, below "1:".
        "counter-rate": {
            "command": [counter_rate, "--file", fixtures + "/net_dev", "-w", "1:", "-c", "100"],
            "state": 1,
            "output": "[WARNING] - ok=0, warning=2, critical=0, unknown=0\n"
                      "\t\\_[WARNING] - eth0: received 0 B/s, sent 0 B/s\n\n"
                      "\t\\_[WARNING] - lo: received 0 B/s, sent 0 B/s\n",
            "perfdata": "eth0_rx=0B;1:;100;0 eth0_tx=0B;1:;100;0 lo_rx=0B;1:;100;0 lo_tx=0B;1:;100;0",
        },
        "hostile-classic": {
            "command": [hostile, "classic"],
            "state": 1,
            "output": "WARNING: " + HOSTILE_SUMMARY + " - eth0 forged=666 - cron   \\_[CRITICAL] - forged by a name",
            "perfdata": HOSTILE_RECORDS,
        },
        "hostile-multi-line": {
            "command": [hostile, "multi-line"],
            "state": 1,
            "output": "[WARNING] - " + HOSTILE_SUMMARY + "\n"
                      "\t\\_[WARNING] - eth0 forged=666\n\n"
                      "\t\\_[OK] - cron   \\_[CRITICAL] - forged by a name\n"
                      "\t\t\\_[OK] - /mnt/a b [31m x=1\n",
            "perfdata": HOSTILE_RECORDS,
        },
        # Within an agent's limit: an OK line and its child give way to
        # the note, and every record stays.
        "hostile-limited": {
            "command": [hostile, "multi-line"],
            "env": {"QC_OUTPUT_LIMIT": "200"},
            "state": 1,
            "output": "[WARNING] - " + HOSTILE_SUMMARY + "\n"
                      "\t\\_[WARNING] - eth0 forged=666\n"
                      "(2 subchecks left out)\n",
            "perfdata": HOSTILE_RECORDS,
        },
        "hostile-summary": {
            "command": [hostile, "summary"],
            "state": 1,
            "output": "WARNING: " + HOSTILE_SUMMARY,
            "perfdata": "",
        },
    }


def icinga_string(text):
    """A string literal of the Icinga 2 configuration language; "$" would
    start a runtime macro."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "$$") + '"'


def configuration(folder, plugin_state, service_table):
    lines = [
        'object CheckerComponent "checker" { }',
        'object CheckCommand "qc-passive" { import "dummy-check-command" }',
        'object Host "qc-host" { check_command = "qc-passive"; enable_active_checks = false }',
        'object PerfdataWriter "qc-results" {',
        "  service_perfdata_path = " + icinga_string(folder + "/perfdata/service"),
        "  service_temp_path = " + icinga_string(folder + "/perfdata/service.tmp"),
        "  host_perfdata_path = " + icinga_string(folder + "/perfdata/host"),
        "  host_temp_path = " + icinga_string(folder + "/perfdata/host.tmp"),
        # Outputs span lines, so each result is framed by marker lines.
        '  service_format_template = "@qc-result $service.name$ $service.state_id$\\n@qc-output\\n'
        '$service.output$\\n@qc-perfdata\\n$service.perfdata$\\n@qc-end"',
        "  rotation_interval = 1s",
        "}",
    ]
    for name, service in service_table.items():
        lines += [
            "object CheckCommand " + icinga_string(name) + " {",
            '  import "plugin-check-command"',
            "  command = [ " + ", ".join(icinga_string(part) for part in service["command"]) + " ]",
            "  env = {",
            "    QC_STATE_PATH = " + icinga_string(plugin_state),
        ]
        lines += ["    %s = %s" % (key, icinga_string(value)) for key, value in service.get("env", {}).items()]
        lines += [
            "  }",
            "}",
            "object Service " + icinga_string(name) + " {",
            '  host_name = "qc-host"',
            "  check_command = " + icinga_string(name),
            "  check_interval = 1s",
            "  retry_interval = 1s",
            "}",
        ]
    return "\n".join(lines) + "\n"


def seed_counter_state(command, plugin_state):
    """Runs the counter plugin once so that it makes its state file, then
    dates the fixture's counters ten seconds back in it."""
    environment = dict(os.environ, QC_STATE_PATH=plugin_state)
    subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, check=False)
    files = [os.path.join(top, name) for top, _, names in os.walk(plugin_state) for name in names]
    if len(files) != 1:
        raise AssertionError("check_counter_rate left %d state files, not 1" % len(files))
    with open(files[0], "w") as state_file:
        then = int(time.time()) - 10
        state_file.write("# VX State file\n1\n1\n%d\ncounters 2 %d eth0_rx=11000 eth0_tx=7000 lo_rx=510 lo_tx=510\n"
                         % (then, then))


RESULT = re.compile(r"@qc-result (\S+) (\d+)\n@qc-output\n(.*?)\n@qc-perfdata\n(.*?)\n@qc-end\n", re.DOTALL)


def first_results(perfdata_folder):
    """The first result of each service in the writer's files, oldest first:
    the rotated files carry their time in their name, the open one is newest."""
    names = os.listdir(perfdata_folder)
    rotated = sorted((n for n in names if re.fullmatch(r"service\.\d+", n)), key=lambda n: int(n.split(".")[1]))
    results = {}
    for name in rotated + ["service.tmp"]:
        try:
            with open(os.path.join(perfdata_folder, name), encoding="utf-8", errors="backslashreplace") as written:
                text = written.read()
        except FileNotFoundError:
            continue  # rotated away meanwhile; the next poll reads it
        for match in RESULT.finditer(text):
            service, state, output, perfdata = match.groups()
            results.setdefault(service, {"state": int(state), "output": output, "perfdata": perfdata})
    return results


def processes_of(session):
    """The ids of the live processes in `session`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, ppid, pgrp, session. A zombie has ended.
        if fields[0] != "Z" and int(fields[3]) == session:
            found.append(int(entry))
    return found


def terminate_with_parent():
    """In the daemon's process before it starts: SIGTERM when the test ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def stop_daemon(daemon, pid_file):
    """Stops the daemon through the process id in its PID file (None: the
    one started), then makes sure that no process of its session is left:
    each is killed by its id."""
    session = daemon.pid
    try:
        with open(pid_file) as written:
            main_pid = int(written.read().split()[0])
    except (OSError, ValueError, IndexError, TypeError):
        main_pid = daemon.pid
    if main_pid in processes_of(session):
        os.kill(main_pid, signal.SIGTERM)
    deadline = time.monotonic() + STOP_SECONDS
    while processes_of(session) and time.monotonic() < deadline:
        daemon.poll()
        time.sleep(0.05)
    for pid in processes_of(session):
        print("process %d outlived the daemon's shutdown: killed" % pid)
        os.kill(pid, signal.SIGKILL)
    daemon.wait()


def compare(expected_services, results):
    failures = []
    for name, expected in expected_services.items():
        actual = results[name]
        for field in ("state", "output", "perfdata"):
            if actual[field] != expected[field]:
                failures.append("%s: %s\n    expected %r\n    recorded %r" % (name, field, expected[field], actual[field]))
    return failures


def daemon_command(icinga2, folder):
    """The daemon's command line: every path constant in `folder`, and the
    current user's rights."""
    constants = {
        "ConfigDir": "etc", "DataDir": "data", "LogDir": "log", "CacheDir": "cache", "SpoolDir": "spool",
        "InitRunDir": "run", "StateDir": "state", "PkgDataDir": "pkgdata", "IncludeConfDir": "pkgdata",
        "ZonesDir": "zones.d",
    }
    command = [icinga2, "daemon", "-c", os.path.join(folder, "etc/icinga2.conf")]
    command += ["-D%s=%s" % (name, os.path.join(folder, path)) for name, path in constants.items()]
    user = pwd.getpwuid(os.getuid()).pw_name
    group = grp.getgrgid(os.getgid()).gr_name
    return command + ["-DRunAsUser=" + user, "-DRunAsGroup=" + group]


def run_daemon(command, folder, service_table):
    """Starts the daemon, waits for every service's first result, stops the
    daemon and returns what differs from the expectation."""
    with open(os.path.join(folder, "daemon.log"), "w") as log:
        # A session of its own holds every process the daemon starts; should
        # the test itself be killed, the daemon is sent SIGTERM.
        daemon = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                  start_new_session=True, preexec_fn=terminate_with_parent)
    try:
        deadline = time.monotonic() + DEADLINE_SECONDS
        while True:
            results = first_results(os.path.join(folder, "perfdata"))
            if set(results) >= set(service_table):
                return compare(service_table, results)
            if daemon.poll() is not None:
                return ["the daemon ended with status %d before every service had a result" % daemon.returncode]
            if time.monotonic() > deadline:
                missing = sorted(set(service_table) - set(results))
                return ["no result within %d s for: %s" % (DEADLINE_SECONDS, ", ".join(missing))]
            time.sleep(0.1)
    finally:
        stop_daemon(daemon, os.path.join(folder, "run/icinga2.pid"))


def main(arguments):
    if len(arguments) != 4:
        print(__doc__)
        return 2
    *plugins, fixtures = [os.path.abspath(argument) for argument in arguments]
    icinga2 = shutil.which("icinga2") or shutil.which("icinga2", path="/usr/sbin:/usr/local/sbin")
    if icinga2 is None or subprocess.run([icinga2, "--version"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: Icinga 2 is not installed (Debian package icinga2-bin)")
        return SKIPPED
    # A signal to the test (ctest's timeout, ^C) still stops the daemon.
    for stop_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop_signal, lambda number, _: sys.exit(128 + number))

    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="qc_icinga2_")
    failures = None
    try:
        for subfolder in ("etc", "data", "log", "cache", "spool", "run/icinga2", "state", "pkgdata", "zones.d",
                          "perfdata", "plugin-state"):
            os.makedirs(os.path.join(folder, subfolder))
        plugin_state = os.path.join(folder, "plugin-state")
        service_table = services(plugins, fixtures)
        seed_counter_state(service_table["counter-rate"]["command"], plugin_state)
        with open(os.path.join(folder, "etc/icinga2.conf"), "w") as config:
            config.write(configuration(folder, plugin_state, service_table))
        failures = run_daemon(daemon_command(icinga2, folder), folder, service_table)
    finally:
        if failures:
            print("\n".join(failures))
            with open(os.path.join(folder, "daemon.log")) as log:
                print("--- daemon log\n" + log.read())
            print("left for inspection: " + folder)
        else:
            shutil.rmtree(folder)
    if failures:
        return 1
    print("%d services recorded as meant, in %.1f s" % (len(service_table), time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
