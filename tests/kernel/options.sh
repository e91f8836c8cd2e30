# Shared by run-guest.sh and soak.sh (sourced): their command lines are
# options that each take one value.
#
#   read_options PROGRAM --option=variable... -- "$@"
# sets each named variable from its option's value; an unknown option, or one
# with no value after it, ends the run with status 2 and says so.
read_options() {
  local opts_program="$1" opts_arg
  local -A opts_var=()
  shift
  while [ "$1" != "--" ]; do
    opts_var[${1%%=*}]="${1#*=}"
    shift
  done
  shift
  while [ $# -gt 0 ]; do
    opts_arg="$1"
    [ -n "$opts_arg" ] && [ -n "${opts_var[$opts_arg]:-}" ] || { echo "$opts_program: unknown argument $opts_arg" >&2; exit 2; }
    [ $# -ge 2 ] || { echo "$opts_program: $opts_arg needs a value" >&2; exit 2; }
    printf -v "${opts_var[$opts_arg]}" '%s' "$2"
    shift 2
  done
}

