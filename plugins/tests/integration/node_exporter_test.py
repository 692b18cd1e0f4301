#!/usr/bin/env python3
"""Runs plugins with QC_OUTPUT_FORMAT=openmetrics into the textfile
directory of a real Prometheus node exporter and checks its scrape: the
collector read every file without error (node_textfile_scrape_error 0), and
the samples of the plugins are exactly those meant, with their values and
labels, hostile label values and labels that are no UTF-8 included.

The exporter listens on a free loopback port with every collector but the
textfile one off; the test stops it by its process id, also when it fails.

Usage: node_exporter_test.py CHECK_LOAD_AVERAGE CHECK_HOSTILE_TEXTS FIXTURES
Exits 77 (skipped) when no node exporter can be run here.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

from icinga2_test import SKIPPED, stop_daemon, terminate_with_parent

DEADLINE_SECONDS = 10
REPLACED = "\ufffd"


def expected_samples(load_average, hostile, fixtures):
    """Each file the test writes: the plugin's command, its exit status, and
    the samples the scrape must show, by name and labels (empty labels are
    no labels), without the label "plugin"."""
    def sample(name, value, **labels):
        return (name, frozenset(labels.items())), value

    hostile_common = [
        sample("qcplugin_check_state", 1),
        sample("qcplugin_subcheck_state", 1, subcheck="1"),
        sample("qcplugin_subcheck_state", 0, subcheck="2"),
        sample("qcplugin_subcheck_state", 0, subcheck="2.1"),
        sample("qcplugin_perfdata", 1, subcheck="1", label="in|out", uom="B;1;1 x=7"),
        sample("qcplugin_perfdata", 2, subcheck="1", label="eth 0|rx\n", uom="5s"),
        sample("qcplugin_perfdata_percent", 3, subcheck="2.1", label="free\x01|"),
    ]
    return {
        "load": {
            "command": [load_average, "--file", fixtures + "/loadavg", "-w", "1,0.5,1", "-c", "2,2,0.58"],
            "status": 2,
            "plugin": "check_load_average",
            "samples": dict([
                sample("qcplugin_check_state", 2),
                sample("qcplugin_subcheck_state", 0, subcheck="1"),
                sample("qcplugin_subcheck_state", 1, subcheck="2"),
                sample("qcplugin_subcheck_state", 2, subcheck="3"),
                sample("qcplugin_perfdata", 0.52, subcheck="1", label="load1"),
                sample("qcplugin_perfdata", 0.58, subcheck="2", label="load5"),
                sample("qcplugin_perfdata", 0.59, subcheck="3", label="load15"),
            ]),
        },
        "hostile": {
            "command": [hostile, "multi-line"],
            "status": 1,
            "plugin": "check_hostile_texts",
            "samples": dict(hostile_common),
        },
        # Records that only their subcheck or position tell apart, and two
        # labels that differ only in bytes that are no UTF-8.
        "repeated": {
            "command": [hostile, "repeated"],
            "status": 1,
            "plugin": "check_hostile_texts",
            "samples": dict(hostile_common + [
                sample("qcplugin_perfdata", 4, subcheck="1", label="load"),
                sample("qcplugin_perfdata", 5, subcheck="1", label="load", record="4"),
                sample("qcplugin_perfdata", 6, subcheck="2.1", label="load"),
                sample("qcplugin_perfdata", 7, subcheck="1", label="caf" + REPLACED, uom="KB"),
                sample("qcplugin_perfdata", 8, subcheck="1", label="caf" + REPLACED, uom="KB", record="6"),
            ]),
        },
    }


def write_metrics(folder, name, plugin):
    """Runs the plugin into a temporary name and renames the file into the
    directory, so the collector never reads half of it."""
    temporary = os.path.join(folder, "." + name + ".prom.tmp")
    with open(temporary, "wb") as written:
        status = subprocess.run(plugin["command"], stdout=written, env=dict(os.environ, QC_OUTPUT_FORMAT="openmetrics"),
                                check=False).returncode
    os.rename(temporary, os.path.join(folder, name + ".prom"))
    return status


def label_pairs(text):
    """The labels of a scraped sample, from after "{" to "}", unescaped."""
    labels = {}
    at = 0
    while text[at] != "}":
        equals = text.index("=", at)
        name = text[at:equals].lstrip(",")
        at = equals + 2
        value = []
        while text[at] != '"':
            if text[at] == "\\":
                value.append({"n": "\n", "\\": "\\", '"': '"'}[text[at + 1]])
                at += 2
            else:
                value.append(text[at])
                at += 1
        at += 1
        if value:
            labels[name] = "".join(value)
    return labels, at


def scraped_samples(scrape):
    """Every sample of the scrape: {(name, labels): value}."""
    samples = {}
    for line in scrape.split("\n"):
        if not line or line.startswith("#"):
            continue
        if "{" in line:
            name, rest = line.split("{", 1)
            labels, end = label_pairs(rest)
            value = rest[end + 1:].strip()
        else:
            name, value = line.split(" ", 1)
            labels = {}
        samples[(name, frozenset(labels.items()))] = float(value)
    return samples


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def scrape_once(exporter_command, folder):
    """Starts the exporter, scrapes it as soon as it answers, stops it."""
    with open(os.path.join(folder, "exporter.log"), "w") as log:
        exporter = subprocess.Popen(exporter_command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True, preexec_fn=terminate_with_parent)
    url = "http://" + exporter_command[-1].split("=", 1)[1] + "/metrics"
    try:
        deadline = time.monotonic() + DEADLINE_SECONDS
        while True:
            try:
                with urllib.request.urlopen(url, timeout=2) as response:
                    return response.read().decode("utf-8")
            except OSError:
                if exporter.poll() is not None or time.monotonic() > deadline:
                    return None
                time.sleep(0.05)
    finally:
        stop_daemon(exporter, None)


def compare(files, scraped):
    failures = []
    if scraped.get(("node_textfile_scrape_error", frozenset())) != 0:
        failures.append("node_textfile_scrape_error is %r, not 0" % scraped.get(("node_textfile_scrape_error", frozenset())))
    for plugin in sorted({file["plugin"] for file in files.values()}):
        expected = {}
        for file in files.values():
            if file["plugin"] == plugin:
                expected.update(file["samples"])
        tagged = ("plugin", plugin)
        actual = {(name, labels - {tagged}): value for (name, labels), value in scraped.items()
                  if name.startswith("qcplugin_") and tagged in labels}
        for key in sorted(set(expected) | set(actual), key=repr):
            if expected.get(key) != actual.get(key):
                failures.append("%s %s %s: expected %r, scraped %r" % (plugin, key[0], dict(key[1]), expected.get(key),
                                                                       actual.get(key)))
    return failures


def main(arguments):
    if len(arguments) != 3:
        print(__doc__)
        return 2
    load_average, hostile, fixtures = [os.path.abspath(argument) for argument in arguments]
    exporter = shutil.which("prometheus-node-exporter") or shutil.which("node_exporter")
    if exporter is None or subprocess.run([exporter, "--version"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: no node exporter is installed (Debian package prometheus-node-exporter)")
        return SKIPPED
    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="qc_node_exporter_")
    failures = []
    try:
        textfiles = os.path.join(folder, "textfiles")
        os.makedirs(textfiles)
        files = expected_samples(load_average, hostile, fixtures)
        # The hostile plugin's two files would repeat its series: the
        # repeated one goes into a second run of the exporter.
        for round_names in (("load", "hostile"), ("repeated",)):
            for name in os.listdir(textfiles):
                os.remove(os.path.join(textfiles, name))
            for name in round_names:
                status = write_metrics(textfiles, name, files[name])
                if status != files[name]["status"]:
                    failures.append("%s exited with %d, not %d" % (name, status, files[name]["status"]))
            command = [exporter, "--collector.disable-defaults", "--collector.textfile",
                       "--collector.textfile.directory=" + textfiles, "--web.disable-exporter-metrics",
                       "--web.listen-address=127.0.0.1:%d" % free_port()]
            scrape = scrape_once(command, folder)
            if scrape is None:
                failures.append("the exporter did not answer within %d s" % DEADLINE_SECONDS)
                break
            failures += compare({name: files[name] for name in round_names}, scraped_samples(scrape))
    finally:
        if failures:
            print("\n".join(failures))
            with open(os.path.join(folder, "exporter.log")) as log:
                print("--- exporter log\n" + log.read())
            print("left for inspection: " + folder)
        else:
            shutil.rmtree(folder)
    if failures:
        return 1
    print("the exporter read every sample as meant, in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
