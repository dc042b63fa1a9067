# Reads the web site, the support address and the credit from ui/ProductInfo.h, their one place,
# into ORVALEN_HOMEPAGE, ORVALEN_SUPPORT_MAIL and ORVALEN_AUTHOR for the files the package installs.
file(STRINGS ${PROJECT_SOURCE_DIR}/ui/ProductInfo.h product_lines ENCODING UTF-8
     REGEX "^inline constexpr char k[A-Za-z]+\\[\\] = \".*\";$")
foreach(pair Homepage:HOMEPAGE SupportMail:SUPPORT_MAIL AuthorCredit:AUTHOR)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 constant)
  list(GET pair 1 variable)
  set(ORVALEN_${variable} "")
  foreach(line IN LISTS product_lines)
    if(line MATCHES "^inline constexpr char k${constant}\\[\\] = \"(.*)\";$")
      set(ORVALEN_${variable} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(ORVALEN_${variable} STREQUAL "")
    message(FATAL_ERROR "ui/ProductInfo.h has no k${constant}")
  endif()
endforeach()
