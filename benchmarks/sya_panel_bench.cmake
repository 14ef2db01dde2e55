# The multiviewer panel's refresh of a 16-window unit from a fresh register block.
if(TARGET vantrel_panels_multiviewer AND TARGET vantrel_emulator)
    add_executable(sya_panel_bench sya_panel_bench.cpp)
    target_link_libraries(sya_panel_bench PRIVATE vantrel_panels_multiviewer vantrel_emulator vantrel_link
                          benchmark::benchmark)
endif()
