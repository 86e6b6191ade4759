#!/usr/bin/env bash
# Checks that the C++ sources (.cpp and .h under src, tools, tests and bench)
# are formatted as .clang-format says. Lists every file whose formatting
# differs and exits 1; exits 0 when none does, 2 when clang-format cannot run.
# Formats nothing: `clang-format -i FILE` does that.
#
# The rules are those of clang-format 14 (scripts/deps.sh installs it); set
# CLANG_FORMAT to run another binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clang_format=${CLANG_FORMAT:-clang-format}

if ! version=$("$clang_format" --version 2>/dev/null); then
  echo "$clang_format not found (scripts/deps.sh installs it)" >&2
  exit 2
fi
if [[ ! $version =~ version\ 14\. ]]; then
  echo "note: the rules are kept with clang-format 14; $version may format otherwise" >&2
fi

cd "$root"
differing=()
while IFS= read -r -d '' file; do
  if ! formatted=$("$clang_format" --style=file "$file"); then
    echo "clang-format failed on $file" >&2
    exit 2
  fi
  # $(...) drops the final newlines of both sides alike.
  if [[ $formatted != "$(cat "$file")" ]]; then
    differing+=("$file")
  fi
done < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if ((${#differing[@]})); then
  echo "Formatted otherwise than .clang-format says (${#differing[@]} files):" >&2
  printf '  %s\n' "${differing[@]}" >&2
  exit 1
fi
