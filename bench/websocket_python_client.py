#!/usr/bin/python3
"""The reference client of bench_websocket_throughput: the Python websockets library.

    websocket_python_client.py URL receive|send COUNT SIZE

receive: read COUNT messages (the server bursts them); send: send COUNT messages of SIZE
bytes, then read the one message the server answers once it has them all. Prints the seconds
from the connect to the last message.
"""
import asyncio
import sys
import time

import websockets


async def main(url, mode, count, size):
    started = time.perf_counter()
    async with websockets.connect(url, compression=None, max_size=None, max_queue=None, ping_interval=None) as ws:
        if mode == "send":
            message = bytes(size)
            for _ in range(count):
                await ws.send(message)
            await ws.recv()
        else:
            for _ in range(count):
                await ws.recv()
        elapsed = time.perf_counter() - started
    print(f"{elapsed:.6f}", flush=True)


asyncio.run(main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
