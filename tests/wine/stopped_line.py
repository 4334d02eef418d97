#!/usr/bin/env python3
"""Holds a pseudo-terminal whose output is stopped (tcflow TCOOFF): nothing
written to its slave ever leaves, as on a port that cannot take a write.
Prints the slave's path, then waits until it is killed."""
import os
import signal
import termios

master, slave = os.openpty()
termios.tcflow(slave, termios.TCOOFF)
print(os.ttyname(slave), flush=True)
signal.pause()
