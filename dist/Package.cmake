# `cpack` in a build folder makes a Debian package of what `cmake --install` lays out. Configure
# that build with -DCMAKE_INSTALL_PREFIX=/usr so the paths written into the man pages are the
# package's (scripts/package-check.sh does).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalen)
set(CPACK_PACKAGE_VENDOR "${ORVALEN_AUTHOR}")
set(CPACK_PACKAGE_CONTACT "${ORVALEN_AUTHOR} <${ORVALEN_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find files and folders inside archives by name")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVALEN_HOMEPAGE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads the SVG icon engine as a
# plug-in at run time, so no linked library names its package: it is added by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET Orvalen)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  # The Chinese interface wants a Chinese font and Qt's own texts in Chinese; help and archives
  # open through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "fonts-wqy-zenhei | fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
endif()
# The long description below the summary line; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvalen walks a folder tree and finds files or folders stored inside
archives whose names match a pattern with * and ?: ZIP, RAR, ACE, CAB and
7z archives, tar archives plain or compressed, ISO images, and documents
and packages that are ZIP files inside (.docx, .jar, .apk, .epub...). It
reads only each archive's catalogue; only a compressed tar, which has
none, is decompressed.

The package holds the window, Orvalen, with a Simplified Chinese
interface, and the command-line tool orvalen-find, which prints its hits
as plain lines, tab-separated columns or JSON lines.")
include(CPack)
