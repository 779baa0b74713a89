# Install rules and the Debian package.
#
#   cmake --install build --prefix DIR     DIR/bin and DIR/share/man/man1
#   cpack -G DEB  (in the build directory) siftone_VERSION_ARCH.deb under /usr
include(GNUInstallDirs)

install(TARGETS siftone patchopt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/man/siftone.1
  ${PROJECT_SOURCE_DIR}/man/patchopt.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME siftone)
set(CPACK_PACKAGE_VENDOR "SIFTONE developers")
set(CPACK_PACKAGE_CONTACT "SIFTONE developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "keep the unique or the duplicate lines of a sorted text file")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "SIFTONE developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The summary above is the package's one-line synopsis; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "SIFTONE reads a text file once and writes either the first n lines of every
run of lines with equal keys, or only the lines after them. The key is cut
from column ranges of each line; a boolean search expression can pick the
lines first. The default switches live in an options block inside the
executable, which the patchopt tool shows and rewrites.")
# The library dependencies are worked out from the binaries when the Debian
# tool for it is there; without it the package names the C and C++
# run-time libraries that every build links.
find_program(SIFTONE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SIFTONE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
