# The Debian packages through `cpack -G DEB` (scripts/package.sh): plimo from the component
# Program, libplimo3 (libplimo followed by the SONAMEs' version) from Library (the shared libraries, in a shared build) and libplimo-dev from
# Development. Configure with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plimo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Plimo authors")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Plimo authors <plimo@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Development)
set(deb_packages libplimo-dev)
# The runtime package is named after the libraries' SONAME, which a change of their ABI raises.
set(deb_library_package libplimo${PLIMO_SOVERSION})
if(BUILD_SHARED_LIBS)
  list(PREPEND CPACK_COMPONENTS_ALL Library)
  list(PREPEND deb_packages ${deb_library_package})
endif()
if(TARGET Plimo)
  list(PREPEND CPACK_COMPONENTS_ALL Program)
  list(PREPEND deb_packages plimo)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SOURCE plimo)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME plimo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
# dpkg-shlibdeps finds the libraries; Qt loads its platform plugin at run time, and the two
# fonts stand in for the window's faces, so neither shows up in the program's links.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-horai-umefont")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "window that keeps its place, size, text and font beside the program
Plimo opens one window with a Japanese user interface: the paths of the
running program and of its parameter file, a text box with a sample text
and a button for that text's font. When the window closes, its position,
size and state, the text and the font go into Plimo.ini, a plain text file
of name=value lines beside the program, and come back at the next start.

The installed Plimo runs each user's own copy of the program from the
user's data folder (~/.local/share/Plimo), so every user keeps a Plimo.ini
of their own.")

if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${deb_library_package})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "settings store of name=value lines in a file beside the executable
TParameter keeps a program's settings as an ordered list of text lines in a
code page 932 (Shift-JIS) file beside the executable: typed reads and writes
of texts, integers and font styles by name, and saves that never cost the old
file. It needs no Qt.

This package holds the shared libraries libplimo-core and libplimo-param.")
  # The symbols the libraries export, each since this version, so that a program built
  # against them depends on a runtime package that has what it uses; ldconfig runs through its
  # trigger, after every install and removal.
  set(deb_control ${CMAKE_CURRENT_BINARY_DIR}/debian/${deb_library_package})
  file(WRITE ${deb_control}/triggers "activate-noawait ldconfig\n")
  add_custom_command(OUTPUT ${deb_control}/symbols
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/debian-symbols.sh ${deb_library_package} ${PROJECT_VERSION}
            $<TARGET_FILE:platform_core> $<TARGET_FILE:param> > ${deb_control}/symbols
    DEPENDS platform_core param ${CMAKE_CURRENT_SOURCE_DIR}/debian-symbols.sh
    COMMENT "Listing the shared libraries' symbols for the Debian package")
  add_custom_target(plimo_deb_symbols ALL DEPENDS ${deb_control}/symbols)
  # cpack adds scripts that call ldconfig, which the trigger replaces: scripts/package.sh takes
  # them out.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${deb_control}/symbols ${deb_control}/triggers)
  # The shlibs file too, which Debian asks of every public shared library.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Two libraries of one major version in one package, named for the pair.
  file(WRITE ${deb_control}/lintian-overrides
    "${deb_library_package}: package-name-doesnt-match-sonames libplimo-core${PLIMO_SOVERSION} libplimo-param${PLIMO_SOVERSION}\n")
  install(FILES ${deb_control}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME ${deb_library_package} COMPONENT Library)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${deb_library_package} (= ${PROJECT_VERSION})")
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libplimo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "settings store of name=value lines in a file beside the executable
TParameter keeps a program's settings as an ordered list of text lines in a
code page 932 (Shift-JIS) file beside the executable: typed reads and writes
of texts, integers and font styles by name, and saves that never cost the old
file. It needs no Qt.

This package holds the headers under plimo/, the links to the shared
libraries and the static libraries, the CMake package Plimo (Plimo::param,
and Param::param under its earlier name), the pkg-config files plimo-param
and plimo-core, and examples. A consumer needs C++20.")

# The copyright file in Debian's machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license_text}")
set(license_holder ${CMAKE_MATCH_1})
# Debian's copyright file wants the years; LICENSE names the holders alone.
if(NOT license_holder MATCHES "^[0-9]")
  string(SUBSTRING ${PLIMO_RELEASE_DATE} 0 4 release_year)
  set(license_holder "${release_year} ${license_holder}")
endif()
string(REGEX REPLACE "^.*\nPermission is" "Permission is" license_body "${license_text}")
string(STRIP "${license_body}" license_body)
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REGEX REPLACE "\n" "\n " license_body "${license_body}")
set(deb_docs ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(WRITE ${deb_docs}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Plimo\n"
  "Source: ${PROJECT_HOMEPAGE_URL}\n\n"
  "Files: *\n"
  "Copyright: ${license_holder}\n"
  "License: Expat\n ${license_body}\n")

execute_process(COMMAND date -u -R -d "${PLIMO_RELEASE_DATE}"
  OUTPUT_VARIABLE PLIMO_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(changelog.in ${deb_docs}/changelog @ONLY)
set(changelog_gz ${deb_docs}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9nc ${deb_docs}/changelog > ${changelog_gz}
  DEPENDS ${deb_docs}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(plimo_deb_changelog ALL DEPENDS ${changelog_gz})

# Each package's folder under share/doc, whichever way its component is installed.
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL deb_packages)
  install(FILES ${deb_docs}/copyright ${changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
