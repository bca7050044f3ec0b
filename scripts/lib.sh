# shellcheck shell=bash
# Shared by the scripts: source it after `cd` to the repository's top.
#   kmv_version           the project's version, from CMakeLists.txt's project()
#   kmv_stage NAME CMD... runs CMD, printing its name and how long it took
#   kmv_samples           the sample logs' folder, or nothing when absent, said
#                         once: a plain call (not in $(...)) marks it said for
#                         the scripts it starts
#   kmv_windows_path P    the path a Windows program sees for the Unix path P
#   kmv_wine_prefix DIR   a fresh throw-away Wine prefix in DIR (exported)
#   kmv_wine_cleanup      ends the prefix's Wine processes
#   kmv_ccache            builds through ccache when it is installed

kmv_version() {
  local version
  version=$(sed -n 's/^project(kermovanthile VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  if [ -z "$version" ]; then
    echo "no version in CMakeLists.txt's project()" >&2
    return 1
  fi
  echo "$version"
}

kmv_stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# The sample logs written by other logging programs sit beside the checkout
# (../shared/samples) on the project's machines only; a plain clone runs on
# the generated logs alone.
kmv_samples() {
  local dir=${KMV_SAMPLES_DIR:-$PWD/../shared/samples}
  if compgen -G "$dir/*.adi" >/dev/null; then
    echo "$dir"
  elif [ -z "${KMV_SAMPLES_MISSING_SAID:-}" ]; then
    echo "no sample logs at $dir: the generated logs only" >&2
    export KMV_SAMPLES_MISSING_SAID=1
  fi
}

kmv_windows_path() {
  local path=${1//\//\\}
  printf 'Z:%s' "$path"
}

kmv_wine_prefix() {
  kmv_wine_cleanup
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1
  wineserver -w
}

kmv_wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
}

# Compiles through ccache; its base folder is the repository, so that another
# clone on the same machine reuses what this one compiled.
kmv_ccache() {
  if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  fi
}

# The tree the Debian package is made in: build-package/ of its own, or the
# Release tree KMV_PACKAGE_TREE names.
kmv_package_tree() {
  echo "${KMV_PACKAGE_TREE:-build-package}"
}
