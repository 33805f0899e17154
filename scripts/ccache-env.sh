# Sourced by the build scripts: compiles through ccache when it is installed
# (scripts/deps.sh installs it with the test tools). Each CI run builds a
# fresh clone, and the Linux, sanitizer and Windows builds together are most
# of its time: the cache is keyed relative to the clone, so that a clone at
# another path hits what an earlier one compiled, and holds all four builds.
# What the caller set stays.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
fi
