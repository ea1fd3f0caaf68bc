# Result-file names and text of the analyzers.
target_sources(kuvanalyzers PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ResultNames.cpp)
target_link_libraries(kuvanalyzers PUBLIC kuvresultfile)
