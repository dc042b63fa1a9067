#!/bin/sh
# The decompression floor of listing a .tar.gz: gzip decompresses it, tar lists what comes out.
gzip -dc -- "$1" | tar -t
