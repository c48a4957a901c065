#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test on a private Xvfb display of 1024 x 768 at 24 bits, or of XVFB_SCREEN (such as
# 1366x768x24). Where Xvfb is not installed the test is reported as skipped (exit code 77), not
# failed.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1 \
    || ! command -v xauth >/dev/null 2>&1; then
    echo "Xvfb is not installed: skipped"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-1024x768x24} -nolisten tcp" "$@"
