#!/usr/bin/env bash
# Writes the man page: the written template with its option list taken from the
# program's --help (CLI11's layout: "  NAMES [TYPE] [Excludes: ...]  TEXT"; a
# long first part pushes TEXT onto the next, indented line).
#   man_page.sh PROGRAM TEMPLATE OUT VERSION DATE
set -euo pipefail
program=$1 template=$2 out=$3 version=$4 date=$5

help=$("$program" --help)
options=$(printf '%s\n' "$help" | awk '
  function esc(s) { gsub(/-/, "\\-", s); return s }
  function flush() {
    if (name == "") return
    lead = substr(text, 1, 1)
    if (lead == "." || lead == sprintf("%c", 39)) text = "\\&" text
    printf ".TP\n\\fB%s\\fR%s\n%s%s\n", esc(name), (arg == "" ? "" : " \\fI" esc(arg) "\\fR"), esc(text),
           (rule == "" ? "" : " (" esc(rule) ")")
    name = ""; arg = ""; text = ""; rule = ""
  }
  /^Options:/ { inOptions = 1; next }
  !inOptions { next }
  /^  -/ {
    flush()
    # NAMES, then a TYPE in capitals (TYPE:CHECK), then "Excludes: --a --b"
    # or "Needs: ...", then the text; a full name column leaves one space only.
    n = split(substr($0, 3), w, " ")
    name = w[1]; gsub(/,/, ", ", name)
    i = 2
    if (i <= n && w[i] ~ /^[A-Z][A-Z0-9_]*(:.*)?$/) {
      # "TEXT:DIR" says more as DIR, "INT:POSITIVE" as INT.
      arg = w[i++]
      if (index(arg, ":")) { if (arg ~ /^TEXT:/) sub(/^TEXT:/, "", arg); else sub(/:.*/, "", arg) }
    }
    while (i <= n && (w[i] == "Excludes:" || w[i] == "Needs:")) {
      rule = (rule == "" ? "" : rule " ") w[i++]
      while (i <= n && w[i] ~ /^-/) rule = rule " " w[i++]
    }
    for (; i <= n; i++) text = (text == "" ? w[i] : text " " w[i])
    next
  }
  /^ +[^ ]/ && name != "" { t = $0; sub(/^ +/, "", t); text = (text == "" ? t : text " " t); next }
  /^$/ { flush(); next }
  END { flush() }
')
[[ -n $options ]] || { echo "man_page.sh: no options found in $program --help" >&2; exit 1; }

OPTIONS=$options awk -v version="$version" -v date="$date" '
  { gsub(/@VERSION@/, version); gsub(/@DATE@/, date) }
  /^@OPTIONS@$/ { print ENVIRON["OPTIONS"]; next }
  { print }
' "$template" > "$out.tmp"
mv "$out.tmp" "$out"
