# One drag step on the layout editor's preview with a 16-window layout read from the bench's flash.
if(TARGET vantrel_panels_multiviewer AND TARGET vantrel_emulator_parts)
    add_executable(sya_layout_drag_bench sya_layout_drag_bench.cpp)
    target_link_libraries(sya_layout_drag_bench PRIVATE vantrel_panels_multiviewer vantrel_emulator
                          vantrel_emulator_parts vantrel_link benchmark::benchmark)
endif()
