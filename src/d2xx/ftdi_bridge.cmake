# ftd2xx_ftdi: the driver library for real hardware, built on libftdi1. It lands in hardware/ beside the
# build, never in the demo folder, so it cannot replace the bench library there; to drive a unit, copy
# it beside the program as libftd2xx.so.
#
# vantrel_ftdi_model: its pure parts (queue model, chip identities), built always so that they are
# tested on machines without libftdi1 too.
add_library(vantrel_ftdi_model STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ftdi_port.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftdi_identity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftdi_eeprom.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftdi_eeprom_x.cpp)
target_include_directories(vantrel_ftdi_model PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantrel_ftdi_model PUBLIC vantrel_link_base)
set_target_properties(vantrel_ftdi_model PROPERTIES AUTOMOC OFF)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    pkg_check_modules(VANTREL_LIBFTDI1 QUIET IMPORTED_TARGET libftdi1)
endif()

if(VANTREL_LIBFTDI1_FOUND)
    set(VANTREL_FTDI_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/ftdi_exports.map)
    add_library(ftd2xx_ftdi SHARED ${CMAKE_CURRENT_LIST_DIR}/ftdi_bridge.cpp)
    target_link_libraries(ftd2xx_ftdi PRIVATE vantrel_ftdi_model PkgConfig::VANTREL_LIBFTDI1)
    set_target_properties(ftd2xx_ftdi PROPERTIES
        OUTPUT_NAME ftd2xx
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hardware
        LINK_DEPENDS ${VANTREL_FTDI_EXPORTS}
        AUTOMOC OFF)
    target_link_options(ftd2xx_ftdi PRIVATE -Wl,--version-script=${VANTREL_FTDI_EXPORTS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # Without unique symbols the library can be unloaded and loaded afresh.
        target_compile_options(ftd2xx_ftdi PRIVATE -fno-gnu-unique)
        target_compile_options(vantrel_ftdi_model PRIVATE -fno-gnu-unique)
    endif()
else()
    message(STATUS "libftdi1 not found (pkg-config libftdi1): the hardware driver library ftd2xx_ftdi is not built")
endif()
