# Raw development: the histogram overload, the 3-D colour table and the CFA
# position value against cv::calcHist and closed forms; the Lab step, the
# quick look and both automatic chains on a synthetic scene mosaiced for
# every CFA pattern (label isp_development).
if(TARGET rir_isp)
  cor_test(isp_development_tables_tests MODULE isp_development
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tables_test.cpp
    LIBS rir_isp opencv_imgproc)
  cor_test(isp_development_tests MODULE isp_development
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/lab_process_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/development_test.cpp
    LIBS rir_isp rir_denoise opencv_imgproc)
endif()
