# SPDX-License-Identifier: MIT
# COUNTL32.COM, the counter for DOS in 32-bit protected mode, installed as
# COUNTL.COM is (cmake/release.cmake): the image to copy to a DOS machine in
# share/countl/, and beside it COUNTL32.ELF, its linked image with the
# debugging information that an exception's EIP and a run-time error
# report resolve against, in the component that the Debian package leaves
# to its debug package. Read by cmake/release.cmake after COUNTL.COM's
# rules, so that the package ships both images alike.
if(TARGET countl32.com)
  install(FILES ${PROJECT_BINARY_DIR}/COUNTL32.COM DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/countl)
  install(FILES $<TARGET_FILE:countl32.com> DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/countl COMPONENT dos_image)
endif()
