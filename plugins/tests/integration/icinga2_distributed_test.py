#!/usr/bin/env python3
"""Runs the plugins in Icinga 2's distributed mode: a master schedules the
checks, an agent runs them (command_endpoint), and the master's
PerfdataWriter must record each result exactly as the single-daemon test
(icinga2_test.py) checks it.

Both daemons run on loopback ports in one temporary folder, each with every
path constant in a folder of its own; their certificates are made offline
with icinga2 pki (a CA of the test's own, a key, request and signed
certificate per node). The test stops both daemons by their process ids,
also when it fails.

Usage: icinga2_distributed_test.py CHECK_LOAD_AVERAGE CHECK_COUNTER_RATE FIXTURES
Exits 77 (skipped) when no Icinga 2 can be run here.
"""
import grp
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from icinga2_test import (DEADLINE_SECONDS, SKIPPED, compare, daemon_command, first_results, icinga_string,
                          seed_counter_state, services, stop_daemon, terminate_with_parent)
from node_exporter_test import free_port

MASTER = "qc-master"
AGENT = "qc-agent"
FOLDERS = ("etc", "data/certs", "log", "cache", "spool", "run/icinga2", "state", "pkgdata", "zones.d")


def pki(icinga2, folder, *arguments):
    """Starts an icinga2 pki command with its CA and logs in `folder`, run
    with the current user's rights."""
    command = [icinga2, "pki", *arguments, "-DDataDir=" + os.path.join(folder, "pki"),
               "-DLogDir=" + os.path.join(folder, "pki"), "-DRunAsUser=" + pwd.getpwuid(os.getuid()).pw_name,
               "-DRunAsGroup=" + grp.getgrgid(os.getgid()).gr_name]
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def finish(commands):
    for command in commands:
        output = command.communicate()[0]
        if command.returncode != 0:
            raise RuntimeError("%s failed:\n%s" % (" ".join(command.args[:3]), output.decode(errors="replace")))


def make_certificates(icinga2, folder):
    """A CA, and for each node a key and a certificate signed by it, where
    the node's ApiListener looks for them: DataDir/certs/NAME.{key,crt}.
    The three keys, most of the time taken, are made side by side."""
    os.makedirs(os.path.join(folder, "pki"))
    certs = {node: os.path.join(folder, node, "data/certs") for node in (MASTER, AGENT)}
    finish([pki(icinga2, folder, "new-ca")] +
           [pki(icinga2, folder, "new-cert", "--cn", node, "--key", os.path.join(certs_folder, node + ".key"),
                "--csr", os.path.join(certs_folder, node + ".csr")) for node, certs_folder in certs.items()])
    finish([pki(icinga2, folder, "sign-csr", "--csr", os.path.join(certs_folder, node + ".csr"),
                "--cert", os.path.join(certs_folder, node + ".crt")) for node, certs_folder in certs.items()])
    for certs_folder in certs.values():
        shutil.copy(os.path.join(folder, "pki/ca/ca.crt"), os.path.join(certs_folder, "ca.crt"))


def zones(ports, connects_to):
    """Both endpoints and zones, the agent's below the master's; only the
    endpoint in `connects_to` is given an address, so one side connects."""
    lines = []
    for node in (MASTER, AGENT):
        address = ' host = "127.0.0.1"; port = "%d"' % ports[node] if node == connects_to else ""
        lines.append("object Endpoint %s {%s }" % (icinga_string(node), address))
    lines += [
        'object Zone "master" { endpoints = [ %s ] }' % icinga_string(MASTER),
        'object Zone "agent" { endpoints = [ %s ]; parent = "master" }' % icinga_string(AGENT),
    ]
    return lines


def check_commands(plugin_state, service_table):
    lines = []
    for name, service in service_table.items():
        lines += [
            "object CheckCommand " + icinga_string(name) + " {",
            '  import "plugin-check-command"',
            "  command = [ " + ", ".join(icinga_string(part) for part in service["command"]) + " ]",
            "  env = { QC_STATE_PATH = " + icinga_string(plugin_state) + " }",
            "}",
        ]
    return lines


def agent_configuration(ports, plugin_state, service_table):
    """The agent runs what the master sends it: it accepts commands, and
    knows the commands it may run."""
    lines = zones(ports, None) + [
        'object ApiListener "api" { bind_host = "127.0.0.1"; bind_port = %d; accept_commands = true }' % ports[AGENT],
    ]
    return "\n".join(lines + check_commands(plugin_state, service_table)) + "\n"


def master_configuration(folder, ports, plugin_state, service_table):
    """The master connects to the agent, schedules every service on it, and
    records the results as the single-daemon test does."""
    perfdata = os.path.join(folder, MASTER, "perfdata")
    lines = zones(ports, AGENT) + [
        'object ApiListener "api" { bind_host = "127.0.0.1"; bind_port = %d }' % ports[MASTER],
        'object CheckerComponent "checker" { }',
        'object CheckCommand "qc-passive" { import "dummy-check-command" }',
        # Objects outside zones.d belong to no zone unless told: a
        # command_endpoint needs the master's.
        'object Host "qc-host" { check_command = "qc-passive"; enable_active_checks = false; zone = "master" }',
        'object PerfdataWriter "qc-results" {',
        "  service_perfdata_path = " + icinga_string(perfdata + "/service"),
        "  service_temp_path = " + icinga_string(perfdata + "/service.tmp"),
        "  host_perfdata_path = " + icinga_string(perfdata + "/host"),
        "  host_temp_path = " + icinga_string(perfdata + "/host.tmp"),
        '  service_format_template = "@qc-result $service.name$ $service.state_id$\\n@qc-output\\n'
        '$service.output$\\n@qc-perfdata\\n$service.perfdata$\\n@qc-end"',
        "  rotation_interval = 1s",
        "}",
    ]
    lines += check_commands(plugin_state, service_table)
    for name in service_table:
        lines += [
            "object Service " + icinga_string(name) + " {",
            '  host_name = "qc-host"',
            "  check_command = " + icinga_string(name),
            "  command_endpoint = " + icinga_string(AGENT),
            '  zone = "master"',
            "  check_interval = 1s",
            "  retry_interval = 1s",
            "}",
        ]
    return "\n".join(lines) + "\n"


def node_command(icinga2, folder, node):
    return daemon_command(icinga2, os.path.join(folder, node)) + ["-DNodeName=" + node]


def start(command, log_path):
    with open(log_path, "w") as log:
        return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True, preexec_fn=terminate_with_parent)


def wait_for_port(port, daemon, deadline):
    """Whether the daemon listens on the loopback port before the deadline."""
    while time.monotonic() < deadline and daemon.poll() is None:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                return True
        time.sleep(0.05)
    return False


def run_daemons(icinga2, folder, service_table):
    """Starts the agent, then (once it listens, so the master's first
    connection succeeds) the master; waits for every service's first result
    at the master, stops both and returns what differs."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    ports = {MASTER: free_port(), AGENT: free_port()}
    plugin_state = os.path.join(folder, "plugin-state")
    with open(os.path.join(folder, AGENT, "etc/icinga2.conf"), "w") as config:
        config.write(agent_configuration(ports, plugin_state, service_table))
    with open(os.path.join(folder, MASTER, "etc/icinga2.conf"), "w") as config:
        config.write(master_configuration(folder, ports, plugin_state, service_table))
    daemons = []
    try:
        agent = start(node_command(icinga2, folder, AGENT), os.path.join(folder, AGENT, "daemon.log"))
        daemons.append((agent, AGENT))
        if not wait_for_port(ports[AGENT], agent, deadline):
            return ["the agent did not listen on port %d" % ports[AGENT]]
        master = start(node_command(icinga2, folder, MASTER), os.path.join(folder, MASTER, "daemon.log"))
        daemons.append((master, MASTER))
        while True:
            results = first_results(os.path.join(folder, MASTER, "perfdata"))
            if set(results) >= set(service_table):
                return compare(service_table, results)
            for daemon, node in daemons:
                if daemon.poll() is not None:
                    return ["the %s ended with status %d before every service had a result" % (node, daemon.returncode)]
            if time.monotonic() > deadline:
                missing = sorted(set(service_table) - set(results))
                return ["no result within %d s for: %s" % (DEADLINE_SECONDS, ", ".join(missing))]
            time.sleep(0.1)
    finally:
        for daemon, node in reversed(daemons):
            stop_daemon(daemon, os.path.join(folder, node, "run/icinga2.pid"))


def main(arguments):
    if len(arguments) != 3:
        print(__doc__)
        return 2
    load_average, counter_rate, fixtures = [os.path.abspath(argument) for argument in arguments]
    icinga2 = shutil.which("icinga2") or shutil.which("icinga2", path="/usr/sbin:/usr/local/sbin")
    if icinga2 is None or subprocess.run([icinga2, "--version"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: Icinga 2 is not installed (Debian package icinga2-bin)")
        return SKIPPED
    for stop_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(stop_signal, lambda number, _: sys.exit(128 + number))

    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="qc_icinga2_distributed_")
    failures = None
    try:
        for node in (MASTER, AGENT):
            for subfolder in FOLDERS:
                os.makedirs(os.path.join(folder, node, subfolder))
        os.makedirs(os.path.join(folder, MASTER, "perfdata"))
        os.makedirs(os.path.join(folder, "plugin-state"))
        # The single-daemon test's services that run on an agent: the hostile
        # plugin is not installed there.
        table = services((load_average, counter_rate, None), fixtures)
        service_table = {name: table[name] for name in ("load-average", "counter-rate")}
        seed_counter_state(service_table["counter-rate"]["command"], os.path.join(folder, "plugin-state"))
        make_certificates(icinga2, folder)
        failures = run_daemons(icinga2, folder, service_table)
    finally:
        if failures:
            print("\n".join(failures))
            for node in (MASTER, AGENT):
                log_path = os.path.join(folder, node, "daemon.log")
                if os.path.exists(log_path):
                    with open(log_path) as log:
                        print("--- %s log\n%s" % (node, log.read()))
            print("left for inspection: " + folder)
        else:
            shutil.rmtree(folder)
    if failures:
        return 1
    print("%d services run by the agent recorded as meant by the master, in %.1f s"
          % (len(service_table), time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
