# Turns a lister's output into the answer orvalen-find gives: the archive's path, a tab and the
# entry's path, for every file entry whose last component matches *.txt (ASCII case ignored).
#   awk -v from=TOOL -f hits.awk
# TOOL: "lines" (each.sh around unzip -Z1 or bsdtar -tf), "7z" (7z l -slt), "cabextract"
# (cabextract -l) or "ugrep" (ugrep -z, which prints ARCHIVE{ENTRY}).

function hit(archive, entry,    last) {
  if (entry == "" || entry ~ /[\/\\]$/) return  # a folder
  last = entry
  sub(/.*[\/\\:]/, "", last)
  if (tolower(last) ~ /\.txt$/) print archive "\t" entry
}

function flush7z() {
  if (pending != "" && !folder) hit(archive, pending)
  pending = ""
  folder = 0
}

from == "lines" {
  if (substr($0, 1, 1) == "\001") archive = substr($0, 2)
  else hit(archive, $0)
  next
}

from == "7z" {
  if ($0 ~ /^Listing archive: /) { flush7z(); archive = substr($0, 18); inside = 0 }
  else if ($0 == "----------") inside = 1
  else if (inside && $0 ~ /^Path = /) { flush7z(); pending = substr($0, 8) }
  else if (inside && $0 == "Folder = +") folder = 1
  next
}

from == "cabextract" {
  if ($0 ~ /^Viewing cabinet: /) archive = substr($0, 18)
  else if (match($0, /^ *[0-9]+ \| [0-9.]+ [0-9:]+ \| /)) hit(archive, substr($0, RSTART + RLENGTH))
  next
}

from == "ugrep" {
  open = index($0, "{")
  if (open > 0 && substr($0, length($0)) == "}") {
    hit(substr($0, 1, open - 1), substr($0, open + 1, length($0) - open - 1))
  }
  next
}

END { if (from == "7z") flush7z() }
