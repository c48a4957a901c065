#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The gate that keeps operating-system calls in platform/ (scripts/check-code os-calls): each
# case is one line of a program source, and whether the gate must refuse it.
set -u
check=${1:?scripts/check-code}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
run_case() { # refused line
    local refused=$1 line=$2
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/launcher/works" "$scratch/tree/converter" "$scratch/tree/portable"
    printf '// SPDX-License-Identifier: GPL-3.0-or-later\n#include <QFile>\n%s\n' "$line" \
        >"$scratch/tree/converter/Page.cpp"
    echo '#include <vector>' >"$scratch/tree/launcher/works/Clean.cpp"
    if OS_CALLS_ROOT="$scratch/tree" bash "$check" os-calls >"$scratch/out" 2>&1; then
        got=0
    else
        got=1
    fi
    if [ "$got" != "$refused" ]; then
        echo "FAIL: refused=$got, wanted $refused: $line" >&2
        cat "$scratch/out" >&2
        failed=1
    elif [ "$refused" = 1 ] && ! grep -q 'converter/Page.cpp:3:' "$scratch/out"; then
        echo "FAIL: the refusal does not name the file and line: $line" >&2
        cat "$scratch/out" >&2
        failed=1
    fi
}
run_case 1 '#include <unistd.h>'
run_case 1 '#include <sys/stat.h>'
run_case 1 '#  include <fcntl.h>'
run_case 1 '#include <dirent.h>'
run_case 1 '#include <linux/fs.h>'
run_case 1 'const int fd = ::open(path, O_RDONLY);'
run_case 1 '    ::close(fd);'
run_case 1 'if (::fstatat(dir, name, &st, 0) == 0)'
run_case 1 'std::rename(from, to);'
run_case 1 'FILE* f = fopen(name, "r");'
run_case 1 'QTemporaryFile temp(folder + "/x-XXXXXX");'
run_case 0 '#include <cerrno>'
run_case 0 'file.open(QIODevice::ReadOnly);'
run_case 0 'QFile::remove(path); QFile::rename(a, b); m_fd.close();'
run_case 0 'platform::posix_io::removeAt(dir, name);'
run_case 0 '// ::close(fd) is what UniqueFd does'
run_case 0 'const int n = std::min(a, b);'
exit "$failed"
