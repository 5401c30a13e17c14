"""resources/corvane.tlb against the type library widl makes of resources/corvane.idl
in this build: equal byte for byte, or the checked-in one is out of date.

    typelib_test.py BUILT CHECKED_IN

A type library made by another widl version than the checked-in one cannot be
compared byte for byte: the test is then skipped (exit status 77)."""

import re
import sys


def widl_version(data):
    match = re.search(rb"Created by WIDL version (\S+) at ", data)
    return match.group(1).decode("ascii", "replace") if match else None


def main(built_path, checked_in_path):
    with open(built_path, "rb") as f:
        built = f.read()
    with open(checked_in_path, "rb") as f:
        checked_in = f.read()
    if built == checked_in:
        print("%s is what widl %s makes of the IDL" % (checked_in_path, widl_version(built)))
        return 0
    if widl_version(built) != widl_version(checked_in):
        print("not compared: %s was made by widl %s, this build's widl is %s"
              % (checked_in_path, widl_version(checked_in), widl_version(built)))
        return 77
    print("%s differs from what widl makes of the IDL (%s, %d bytes against %d): "
          "run scripts/make-typelib and check the result in"
          % (checked_in_path, built_path, len(built), len(checked_in)))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
