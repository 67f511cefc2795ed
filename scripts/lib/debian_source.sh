# Sourced by the scripts that cross-build a library from Debian's own source package.
# fetch_debian_source PACKAGE FOLDER: downloads the source package of the running Debian
# release into FOLDER through a private deb-src list made from the archive the machine
# already uses; the system's apt configuration is not changed.

debian_archive_uri() {
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri="$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list.d/debian.sources)"
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri="$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list)"
  fi
  [ -n "$uri" ] || { echo "no Debian archive found in the apt sources" >&2; return 1; }
  echo "$uri"
}

fetch_debian_source() {
  local package="$1" folder="$2" uri suite
  uri="$(debian_archive_uri)"
  suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  mkdir -p "$folder/lists/partial"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" >"$folder/src.sources"
  local apt_options=(-o "Dir::Etc::SourceList=$folder/src.sources" -o Dir::Etc::SourceParts=/nonexistent
                     -o "Dir::State::Lists=$folder/lists" -o Debug::NoLocking=1)
  timeout 600 apt-get -qq "${apt_options[@]}" update
  (cd "$folder" && timeout 600 apt-get -qq "${apt_options[@]}" source --download-only "$package")
}
