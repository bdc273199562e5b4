#!/usr/bin/python3
"""The sample hall as a whole: one idle hall client's memory, and the bot's hand under the
virtual clock against real time.

    bench/hall_bench.py [REPETITIONS]      (default 3; TILEHAVEN_BIN=DIR, default build/release/apps)

Packs the sample, starts tilehaven-devserver, and measures:
- idle: a hall client (no bot, --ui none, no sound) 3 s after its hall is up: VmRSS and the part
  that is its own (RssAnon); the reference is `tilehaven frames`, the engine loop alone with the
  same libraries mapped.
- hand: the bot's run (login, table, one whole hand, back, quit) on a data directory that is
  already current, with `--clock real` and `--clock virtual`, interleaved; per run the simulated
  time of the bot's frames (frames / 30), the wall time of the whole run, and two CPU figures
  over the bot's span: the CPU spent inside its frames (the bot's `frame_cpu_s`, what the
  engine measures around each frame's work) and the process's whole CPU (its `cpu_s`), which
  also holds the waits between frames: the kernel's side of sleeping and waking for the server
  and the next frame. The ratio the target is judged on is simulated time over the frames' CPU:
  the hall's own frames, the I/O excepted. While a connection is open the virtual clock waits for
  the server between frames, so its wall time is the server's.
- idle frames: the bot sitting at the table without playing (a think far longer than the run), for
  150 and for 750 frames; the difference of the two runs' `frame_cpu_s` over the difference of
  their frames is what one frame costs while only heartbeats arrive: the hall's own idle frame,
  each after a wait of a frame's length for the server.
Medians of the repetitions.
"""
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.environ.get("TILEHAVEN_BIN", os.path.join(ROOT, "build", "release", "apps"))
AGREE = "StartCanvas/UserAgreementPanel/btn_confirm"
LOGIN = '{"code":0,"uid":"10001","nickname":"东风"}'


def memory(pid):
    status = open(f"/proc/{pid}/status").read()
    return tuple(int(re.search(field + r":\s+(\d+)", status).group(1)) / 1024 for field in ("VmRSS", "RssAnon"))


def log_of(cache):
    names = [n for n in os.listdir(cache) if n.startswith("player_log_")] if os.path.isdir(cache) else []
    return "".join(open(os.path.join(cache, n), encoding="utf-8", errors="replace").read() for n in names)


class Sample:
    def __init__(self, folder):
        self.folder = folder
        subprocess.run([os.path.join(ROOT, "sample", "build"), os.path.join(folder, "sample")], check=True,
                       env=dict(os.environ, TILEHAVEN_PACK=os.path.join(BIN, "tilehaven-pack")), stdout=subprocess.DEVNULL)
        self.app = os.path.join(folder, "sample", "app")
        answer = os.path.join(folder, "answer.json")
        open(answer, "w").write("{}")
        self.server = subprocess.Popen([os.path.join(BIN, "tilehaven-devserver"), "--root", os.path.join(folder, "sample", "server"),
                                        "--listen", "127.0.0.1:0", "--game", "--check-version", answer],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.server.stdout.readline().split()[-1]
        template = open(os.path.join(folder, "sample", "check_version.json")).read()
        open(answer, "w").write(template.replace("@SERVER_URL@", self.url))
        self.runs = 0

    def run(self, extra, data):
        self.runs += 1
        cache = os.path.join(self.folder, f"cache-{self.runs}")
        command = [os.path.join(BIN, "tilehaven"), "run", self.app, "--data", data, "--cache", cache, "--ui", "none", "--audio", "none",
                   "--platform", "Android", "--set", "url=" + self.url + "/v1", "--set", "android.login_answer=" + LOGIN] + extra
        return command, cache

    def close(self):
        self.server.stdin.close()
        self.server.wait(10)


def idle(sample):
    data = os.path.join(sample.folder, "idle-data")
    command, cache = sample.run(["--press", AGREE, "--control", "-"], data)
    client = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    deadline = time.time() + 60
    while "room batch 1" not in log_of(cache) and time.time() < deadline:
        time.sleep(0.1)
    time.sleep(3)
    hall = memory(client.pid)
    client.stdin.write("quit\n")
    client.stdin.close()
    client.wait(30)
    engine = subprocess.Popen([os.path.join(BIN, "tilehaven"), "frames", "--seconds", "3"], stdout=subprocess.DEVNULL)
    time.sleep(1.5)
    reference = memory(engine.pid)
    engine.wait(10)
    return hall, reference


def hand(sample, clock, data, first=False):
    # Only the first start asks for the agreement: a press left waiting would search every frame.
    command, cache = sample.run(["--clock", clock, "--set", "bot=1"] + (["--press", AGREE] if first else []), data)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.perf_counter()
    code = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    found = re.search(r"bot: summary hands=(\d+) .* frames=(\d+) .* cpu_s=([\d.]+) frame_cpu_s=([\d.]+)", log_of(cache))
    if code != 0 or not found or found.group(1) != "1":
        sys.exit(f"hall_bench: the bot's run with --clock {clock} failed (exit {code}); its log is in {cache}")
    return int(found.group(2)) / 30, wall, float(found.group(4)), float(found.group(3)), cpu


def idle_at_table(sample, data, frames):
    command, cache = sample.run(["--clock", "virtual", "--set", "bot=1", "--set", "bot_think_ms=600000", "--max-frames", str(frames)], data)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = re.search(r"bot: summary .* frames=(\d+) .* frame_cpu_s=([\d.]+)", log_of(cache))
    if not found:
        sys.exit(f"hall_bench: the bot's run at the table for {frames} frames wrote no summary; its log is in {cache}")
    return int(found.group(1)), float(found.group(2))


def idle_frame(sample, data):
    (short, short_cpu), (long, long_cpu) = idle_at_table(sample, data, 150), idle_at_table(sample, data, 750)
    return (long_cpu - short_cpu) / (long - short)


def main():
    repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    folder = tempfile.mkdtemp(prefix="hall-bench-")
    sample = Sample(folder)
    try:
        (rss, own), (engine_rss, engine_own) = idle(sample)
        print(f"idle hall client: RSS {rss:.1f} MiB (own {own:.1f} MiB); the engine loop alone: RSS {engine_rss:.1f} MiB "
              f"(own {engine_own:.1f} MiB); ratio {rss / engine_rss:.2f} (target: RSS < 20 MiB)")
        data = os.path.join(folder, "hand-data")
        hand(sample, "real", data, first=True)  # makes the data current: later runs download nothing
        figures = {"real": [], "virtual": []}
        idle_frames = []
        for _ in range(repetitions):
            for clock in ("real", "virtual"):
                figures[clock].append(hand(sample, clock, data))
            idle_frames.append(idle_frame(sample, data))
        for clock, runs in figures.items():
            simulated, wall, frames, span, process = (statistics.median(r[i] for r in runs) for i in range(5))
            print(f"bot hand, --clock {clock:7}: simulated {simulated:6.1f} s, wall {wall:6.2f} s, simulated/wall {simulated / wall:5.1f}x")
            print(f"  CPU in the bot's frames  {frames:6.3f} s ({frames / (simulated * 30) * 1e6:4.0f} us per frame): simulated/CPU {simulated / frames:6.1f}x")
            print(f"  CPU of the bot's span    {span:6.3f} s ({span / (simulated * 30) * 1e6:4.0f} us per frame, the waits between frames included): "
                  f"simulated/CPU {simulated / span:6.1f}x; the whole process {process:.2f} s")
        frame = statistics.median(idle_frames)
        print(f"idle frame at the table, --clock virtual: {frame * 1e6:5.1f} us of CPU (runs {', '.join(f'{f * 1e6:.1f}' for f in idle_frames)}): "
              f"simulated/CPU {1 / 30 / frame:6.1f}x")
        print("target: --clock virtual >= 1000x real time for the hall's own frames (simulated / CPU in the bot's frames), the I/O excepted")
    finally:
        sample.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
