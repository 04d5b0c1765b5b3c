# The library's threads against a program's: the reader, the record's
# flusher and the line watcher, and calls from several threads. Also built
# alone with ThreadSanitizer (TAVRELL_TSAN).
add_executable(thread_tests
  ${CMAKE_CURRENT_LIST_DIR}/device_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorlin_line_watcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorlin_reconnect_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quorlin_thread_calls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_peer.cpp)
target_link_libraries(thread_tests PRIVATE quorlin GTest::gtest_main)
target_include_directories(thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(thread_tests PRIVATE
  PEER_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/peer/serial_peer.py")
gtest_discover_tests(thread_tests PROPERTIES TIMEOUT 60 ${test_environment}
  DISCOVERY_TIMEOUT 60)
