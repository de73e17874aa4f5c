#!/usr/bin/env bash
# Checks the layers: every file includes only headers of its own layer and of
# the layers its library links (platform -> terminal -> db -> catalog -> print
# -> screen -> flows -> app), and no shell command links the terminal or the
# screen. Prints each offence; exit status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The layers each layer may include, itself first: the libraries it links,
# directly or through another.
declare -A allowed=(
  [platform]="platform"
  [terminal]="terminal platform"
  [db]="db platform"
  [catalog]="catalog db platform"
  [print]="print catalog db platform"
  [screen]="screen terminal platform"
  [flows]="flows screen terminal print catalog db platform"
  [app]="app flows screen terminal print catalog db platform"
  [tools]="tools print catalog db platform"
  [testsupport]="testsupport platform"
)
status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  for file in "$layer"/*.cpp "$layer"/*.h; do
    [ -e "$file" ] || continue
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      top=${header%%/*}
      [ "$top" = "$header" ] && continue  # a header beside the file
      [ -d "$top" ] || continue            # not one of ours
      if [[ " ${allowed[$layer]} " != *" $top "* ]]; then
        echo "layers: $file includes $header, of a layer above or beside $layer"
        status=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done
done

# The link graph as CMake sees it: no command may reach the terminal.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake -S . -B "$scratch" -DKORVIL_TESTS=OFF --graphviz="$scratch/deps.dot" >/dev/null
python3 - "$scratch/deps.dot" <<'PY' || status=1
import re, sys
text = open(sys.argv[1]).read()
names = dict(re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', text))
edges = {}
for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
    edges.setdefault(a, set()).add(b)
def reach(start):
    seen, todo = set(), [start]
    while todo:
        for n in edges.get(todo.pop(), ()):
            if n not in seen:
                seen.add(n)
                todo.append(n)
    return {names.get(n, n) for n in seen}
bad = 0
commands = [n for n, label in names.items() if label.startswith("korvil-")]
if not commands:
    print("layers: no shell command found in the link graph")
    bad = 1
for node in commands:
    linked = reach(node)
    for lib in sorted(linked):
        if lib in ("korvil_terminal", "korvil_screen", "korvil_flows", "korvil_app") or "curses" in lib:
            print(f"layers: {names[node]} links {lib}")
            bad = 1
sys.exit(bad)
PY
exit $status
