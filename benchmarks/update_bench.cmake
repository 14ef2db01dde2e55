# "Update Firmware" on the main window for a SPI and a QPI unit: USB writes, pin bytes, processor time
# and the longest stretch without event processing on the window's thread.
if(TARGET vantrel_app AND TARGET vantrel_emulator)
    add_executable(update_bench update_bench.cpp)
    target_link_libraries(update_bench PRIVATE vantrel_app vantrel_emulator benchmark::benchmark)
endif()
