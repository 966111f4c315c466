#!/usr/bin/env bash
# End-to-end cases of the real queue-selftest, in every Linux build and, where
# the properties say so, the Windows builds, whose programs run under wine and
# write every LF as CR LF (text mode).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/transcript.sh
source "$lib/transcript.sh"

# The cases marked `static` run against the statically linked program as
# well (static_program.NAME). The others need what a static program does not
# have: the fault cases' injector is loaded by the dynamic loader (LD_PRELOAD),
# and valgrind counts the heap's blocks by replacing the C library's malloc
# and free, which a static program has inside it. strace's traces and the
# file size limit show its writes, whole, refused and taken in part, as they
# show the dynamic program's.
properties transcript on=linux,windows static
case_transcript() { capture "${program[@]}"; expect_transcript; }
properties arguments_are_not_read static
case_arguments_are_not_read() { capture "${program[@]}" --help -x 'two words' ""; expect_transcript; }
properties stdin_closed static
case_stdin_closed() { capture "${program[@]}" <&-; expect_transcript; }
properties empty_environment static
case_empty_environment() { capture env -i "${program[@]}"; expect_transcript; }
# Locales that change how numbers and letters are written elsewhere (a decimal
# comma; Turkish, whose capital of i is not I), made for this test alone from
# the C library's locale sources, so the machine's own locales do not matter.
# Each must be seen to take effect before the program runs in it.
properties other_locale on=host static
case_other_locale() {
  require_tool localedef
  [ -d /usr/share/i18n/locales ] || skip "the locale sources (package locales) are not installed"
  local locales=$work/locales name setting
  mkdir "$locales"
  for name in de_DE tr_TR; do
    localedef -i "$name" -f UTF-8 "$locales/$name.UTF-8" >"$work/log" 2>&1 ||
      { cat "$work/log" >&2; fail "cannot make the locale $name.UTF-8"; }
    setting=(env LOCPATH="$locales" LC_ALL="$name.UTF-8")
    capture "${setting[@]}" locale -k decimal_point
    expect_stdout $'decimal_point=","\n'
    expect_stderr ""
    capture "${setting[@]}" "${program[@]}"
    expect_transcript
  done
}

# Each output operation is one write of exactly its bytes (write_lengths,
# from tests/expected/writes.txt): a question, its answer and the line end are
# three operations; a whole line is one.

# The writes of each line of tests/expected/writes.txt carry that line of the
# transcript, its line end counted as one byte.
properties writes_make_the_transcript on=host
case_writes_make_the_transcript() {
  local lines i sum length
  mapfile -t lines <"$transcript"
  [ ${#lines[@]} -eq ${#line_writes[@]} ] ||
    fail "writes.txt has ${#line_writes[@]} lines of writes, the transcript ${#lines[@]} lines"
  for i in "${!lines[@]}"; do
    sum=0
    for length in ${line_writes[i]}; do sum=$((sum + length)); done
    [ "$sum" -eq $((${#lines[i]} + 1)) ] ||
      fail "line $((i + 1))'s writes carry $sum bytes, the line $((${#lines[i]} + 1)): '${lines[i]}'"
  done
}

properties one_write_per_operation static
case_one_write_per_operation() { expect_operation_writes "${program[@]}"; }

# bench/reference.c, the floor of the instruction budget, makes the same
# writes as the program.
properties reference_makes_the_same_writes on=host
case_reference_makes_the_same_writes() { expect_operation_writes "$bench_reference"; }

# Runs the command under strace: it must write the transcript in the writes
# of write_lengths, each taken whole, and nothing to standard error.
expect_operation_writes() {
  require_tool strace
  local trace=$work/trace lengths
  capture_writes "$trace" "$@"
  expect_transcript
  lengths=$(sed -n 's/^write(1, .*, \([0-9]*\)) *= \1$/\1/p' "$trace" | tr '\n' ' ')
  [ "$lengths" == "${write_lengths[*]} " ] ||
    fail "writes to stdout of lengths $lengths, expected ${write_lengths[*]}"
  [ "$(grep -c '^write(1, ' "$trace")" -eq ${#write_lengths[@]} ] ||
    fail "stdout written other than in ${#write_lengths[@]} whole writes"
  ! grep -q '^write(2, ' "$trace" || fail "a clean run wrote to stderr"
}

properties full_device on=linux,windows static
case_full_device() {
  run_status "${program[@]}" >/dev/full 2>"$err"
  expect_status 1
  expect_device_error_report
}

properties stdout_closed on=linux,windows static
case_stdout_closed() {
  run_status "${program[@]}" >&- 2>"$err"
  expect_status 1
  expect_device_error_report
}

# On Windows the write fails with EPIPE or EINVAL; either is a refused write.
properties reader_gone on=linux,windows static
case_reader_gone() {
  run_status "$with_pipe" reader-gone "${program[@]}" 2>"$err"
  expect_status 1
  expect_device_error_report
}

# A non-blocking pipe that is full: the first write would block, fails with
# EAGAIN, and is refused at once, not tried again. A write that the program
# waited for, or tried again for ever, would hang the run past its limit.
properties pipe_full static
case_pipe_full() {
  require_tool strace
  local trace=$work/trace
  capture_writes "$trace" "$with_pipe" full "${program[@]}"
  expect_status 1
  expect_device_error_report
  [ "$(stdout_writes "$trace")" == "46 -1" ] && grep -q '^write(1, .* EAGAIN ' "$trace" ||
    fail "stdout written as '$(stdout_writes "$trace")', expected one write of 46 bytes, refused with EAGAIN"
}

# Standard output appended to a file that the process may not grow past 1024
# bytes (`ulimit -f 1`): one already at that size, and one that reaches it two
# bytes into the first answer. Either way the run ends in the report and status
# 1, and the file keeps exactly what fitted. The write the system took in part
# is followed by one for its rest, which is refused (EFBIG); the two bytes it
# took leave the line open, so the end-of-run step tries its line end, and that
# is refused too.
properties file_size_limit static uncounted
case_file_size_limit() {
  require_tool strace
  local expected fill dots writes trace=$work/trace tracer
  traced "$trace"
  read_whole expected "$transcript"
  for fill in 1024 934; do
    printf -v dots '%*s' "$fill" ''
    dots=${dots// /.}
    printf '%s' "$dots" >"$out"
    run_status "${tracer[@]}" bash -c 'ulimit -f 1 && exec "$@"' limited "${program[@]}" \
      >>"$out" 2>"$err"
    expect_status 1
    expect_device_error_report
    expect_stdout "$dots${expected:0:$((1024 - fill))}"
    if [ "$fill" -eq 1024 ]; then writes="46 -1"; else writes="46 46 42 42 11 2 9 -1 1 -1"; fi
    [ "$(stdout_writes "$trace")" == "$writes" ] ||
      fail "fill $fill: stdout written as '$(stdout_writes "$trace")', expected '$writes'"
  done
}

properties report_unwritable static
case_report_unwritable() {
  run_status "${program[@]}" >/dev/full 2>&-
  expect_status 1
  run_status "${program[@]}" >/dev/full 2>/dev/full
  expect_status 1
}

# Every write of the transcript, the first to the last, has its fault case.
properties write_faults_cover_every_write on=host plain
case_write_faults_cover_every_write() {
  local listed
  listed=$(bash "$0" --list | sed -n 's/^write_faults_anywhere\.\([0-9]*\) .*/\1/p' | sort -n | paste -s -d ' ')
  [ "$listed" == "$(seq -s ' ' 1 ${#write_lengths[@]})" ] ||
    fail "the write faults' cases are for the writes $listed, not 1 to ${#write_lengths[@]}"
}

# A fault at the k-th write, a case for each write of write_lengths
# (write_faults_anywhere.K), so that CTest spreads them over the cores.
# - Refused: the run keeps what the writes before it carried and writes one
#   report; the end-of-run step ends the line they left open, unless every
#   later write is refused too.
# - Interrupted before it took anything: made again; the whole run, one write
#   more than write_lengths.
# - Taken short (all but the last byte): the rest is handed on in a write of
#   its own; the whole run, one write more. Nothing taken of a single byte is a
#   refusal.
# - Taken short, then the rest refused: the bytes taken stay on the line, and
#   the end-of-run step ends that line when the device lets it.
# Some five runs each, under the emulation in a cross build.
properties write_faults_anywhere plain "params=$(seq -s , 1 ${#write_lengths[@]})"
case_write_faults_anywhere() {
  local k=$1 expected before=0 i total=0 length prefix taken line_end
  read_whole expected "$transcript"
  for i in "${!write_lengths[@]}"; do
    [ "$i" -ge $((k - 1)) ] || before=$((before + write_lengths[i]))
    total=$((total + write_lengths[i]))
  done
  [ "$total" -eq "${#expected}" ] ||
    fail "the ${#write_lengths[@]} writes carry $total bytes, not the transcript's ${#expected}"
  length=${write_lengths[k - 1]}
  prefix=${expected:0:before}
  refused_at "$prefix" FAULT_REFUSE_WRITE="$k" FAULT_WRITES_STAY_REFUSED=1
  line_end_after "$prefix"
  refused_at "$prefix$line_end" FAULT_REFUSE_WRITE="$k"
  finished_at "$k" "$length -1" "$length $length" -- FAULT_INTERRUPT_WRITE="$k"
  if [ "$length" -eq 1 ]; then
    refused_at "$prefix$line_end" FAULT_SHORT_WRITE="$k"
  else
    taken=$prefix${expected:before:length - 1}
    finished_at "$k" "$length $((length - 1))" "1 1" -- FAULT_SHORT_WRITE="$k"
    refused_at "$taken" FAULT_SHORT_WRITE="$k" \
      FAULT_REFUSE_WRITE=$((k + 1)) FAULT_WRITES_STAY_REFUSED=1
    line_end_after "$taken"
    refused_at "$taken$line_end" FAULT_SHORT_WRITE="$k" FAULT_REFUSE_WRITE=$((k + 1))
  fi
}

# Sets line_end to the line end that the end-of-run step adds after the output
# $1: one, unless the output is empty or already ends with one.
line_end_after() {
  line_end=$'\n'
  [ -n "$1" ] && [ "${1: -1}" != $'\n' ] || line_end=
}

# Runs the program with the fault injector set as the arguments after the first
# say; the run must end with $1 on standard output, the device-error report and
# status 1.
refused_at() {
  local stdout=$1
  shift
  context="$*"
  capture env "$(preload "$fault_injection")" "$@" "${program[@]}"
  expect_status 1
  expect_stdout "$stdout"
  expect_device_error_report
  context=
}

# usage: finished_at K LOG_LINE... -- SETTING...
# Runs the program with the fault injector set as the settings say; the run
# must be whole, and its writes to stdout those of a clean run, but for the
# K-th, which the injector logs as the LOG_LINEs ("given returned").
finished_at() {
  local k=$1 i
  local lines=()
  shift
  while [ "$1" != -- ]; do lines+=("$1"); shift; done
  shift
  context="$*"
  local log=$work/writes clean=() writes expected_log
  for i in "${write_lengths[@]}"; do clean+=("$i $i"); done
  expected_log=$(printf '%s\n' "${clean[@]:0:k-1}" "${lines[@]}" "${clean[@]:k}")
  capture env "$(preload "$fault_injection")" FAULT_WRITE_LOG_FD=3 "$@" "${program[@]}" 3>"$log"
  expect_transcript
  read_whole writes "$log"
  writes=${writes%$'\n'}
  [ "$writes" == "$expected_log" ] ||
    fail "writes to stdout, as given and returned: $(echo $writes); expected $(echo $expected_log)"
  context=
}

# The heap refusing the k-th list node, and then everything else: the error is
# raised and reported with nothing from the heap. The refusal log holds the
# node alone: nothing asked the heap for anything after it.
properties heap_refused plain uncounted
case_heap_refused() {
  local k refusals=$work/refusals
  local before_filling before_adding
  before_filling=$(head -n 6 "$transcript")$'\n'
  before_adding=$(head -n 14 "$transcript")$'\n'" adding 3 elements to the queue"$'\n'
  for k in 1 2 20 21 23; do
    capture env "$(preload "$fault_injection")" FAULT_NODE_SIZE="$node_size" FAULT_REFUSE_NODE=$k \
      FAULT_REFUSAL_LOG_FD=3 "${program[@]}" 3>"$refusals"
    expect_status 1
    if [ "$k" -le 20 ]; then expect_stdout "$before_filling"; else expect_stdout "$before_adding"; fi
    expect_stderr $'\nraised STORAGE_ERROR : heap exhausted\n'
    [ "$(cat "$refusals")" == "$node_size" ] ||
      fail "node $k: the heap was asked for more than the refused node: $(tr '\n' ' ' <"$refusals")"
  done
  # The script takes 23 nodes: refusing a 24th changes nothing.
  capture env "$(preload "$fault_injection")" FAULT_NODE_SIZE="$node_size" FAULT_REFUSE_NODE=24 \
    "${program[@]}"
  expect_transcript
}

# The heap serves the list nodes and nothing else: 23 of them, every one given
# back, and no block lost. (A Debug build loads the C++ runtime, whose
# emergency exception pool is one block more.)
properties no_memory_lost on=host plain optimised
case_no_memory_lost() {
  require_tool valgrind
  local log=$work/valgrind
  capture valgrind --log-file="$log" --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=99 "${program[@]}"
  expect_transcript
  grep -q '^==[0-9]*==   total heap usage: 23 allocs, 23 frees, ' "$log" ||
    fail "the heap was not asked for exactly the 23 nodes: $(grep 'total heap usage' "$log")"
}

run_case "$@"
