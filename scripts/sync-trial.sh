#!/usr/bin/env bash
# Two machines through a real file-sync program: two data folders whose sync folders are
# A_SHARE and B_SHARE, kept the same by two Syncthing instances (or any other). Cards are
# added on both, a folder is locked on one, and each side runs `qjbtool sync` every second
# until both databases hold the same tree; then the locked folder is opened on the other side
# with its password and the shared folders are scanned for its text. Prints the times taken.
# usage: scripts/sync-trial.sh A_SHARE B_SHARE   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
A_SHARE=${1:?usage: sync-trial.sh A_SHARE B_SHARE}
B_SHARE=${2:?usage: sync-trial.sh A_SHARE B_SHARE}
bin=$(cd "${BUILD_DIR:-build}/bin" && pwd)
tool=$bin/qjbtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
for m in a b; do
  mkdir -p "$work/$m"
  cp "$bin/原始数据.TX5" "$work/$m/"
  QJB_APPDIR=$work/$m "$tool" start >/dev/null
done
A=$work/a/通讯数据.TX5
B=$work/b/通讯数据.TX5
secret="机密 $(date +%s%N) 内容"
printf 'BEGIN:VCARD\nVERSION:3.0\nFN:张三\nTEL;TYPE=CELL:+86 139 0000 1111\nCATEGORIES:同事\nEND:VCARD\n' >"$work/a.vcf"
printf 'BEGIN:VCARD\nVERSION:3.0\nFN:李四\nNOTE:%s\nCATEGORIES:保密\nEND:VCARD\n' "$secret" >"$work/s.vcf"
printf 'BEGIN:VCARD\nVERSION:3.0\nFN:王五\nEMAIL:wangwu@example.com\nCATEGORIES:朋友\nEND:VCARD\n' >"$work/b.vcf"
"$tool" import "$work/a.vcf" "$A" >/dev/null
"$tool" import "$work/s.vcf" "$A" >/dev/null
"$tool" import "$work/b.vcf" "$B" >/dev/null
# The folder 保密 on A is locked before anything is sent: its text never goes out in the clear.
folder_id() {  # the ID of the top folder 保密 in database $1 (the search lists a locked folder itself)
  "$tool" search "$1" 保密 --names-only 2>/dev/null | head -1
}
echo "pw-试一试" | "$tool" lock "$A" "$(folder_id "$A")" >/dev/null

tree() {  # the tree as names and texts, without the IDs and dates that differ between machines
  "$tool" export "$1" --format jsonl --password-fd 3 3< <(echo "$(folder_id "$1")=pw-试一试") 2>/dev/null | python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin if l.startswith("{")]
entries = {o["ID"]: o for o in rows if o.get("类") == "条目"}
def path(o):
    p = [o["名称"]]
    while o.get("目录ID") in entries:
        o = entries[o["目录ID"]]; p.insert(0, o["名称"])
    return "/".join(p)
for o in sorted(entries.values(), key=path):
    # a folder holds no text of its own; an opened lock is written out with a fresh salt
    text = (o.get("内容") or "").strip() if o.get("图标", 0) >= 2 else ""
    print(path(o), "|", text, "|", o.get("删除"))'
}
start=$(date +%s.%N)
for i in $(seq 1 120); do
  "$tool" sync "$A" "$A_SHARE" >/dev/null
  "$tool" sync "$B" "$B_SHARE" >/dev/null
  if [ "$(tree "$A")" = "$(tree "$B")" ] && tree "$B" | grep -q 王五 && tree "$A" | grep -q 王五 &&
     tree "$B" | grep -q 张三; then
    echo "converged after $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s"
    break
  fi
  sleep 1
done
[ "$(tree "$A")" = "$(tree "$B")" ] || { echo "did not converge"; diff <(tree "$A") <(tree "$B"); exit 1; }
tree "$B"
# B has never been told the password before: the same one opens the folder that came sealed.
opened=$(tree "$B" | grep -c "$secret" || true)
[ "$opened" -ge 1 ] || { echo "the locked folder did not open on B"; exit 1; }
echo "the locked folder opens on B with its password"
if grep -rqaF "$secret" "$A_SHARE" "$B_SHARE"; then echo "locked text found in a shared folder"; exit 1; fi
echo "no locked text in either shared folder"
echo "shared folder: $(du -sb "$A_SHARE" | cut -f1) bytes; databases: $(stat -c %s "$A") and $(stat -c %s "$B") bytes"
