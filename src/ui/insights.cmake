# The storage chart and the CSV report of the desktop layer, in a library of their own so
# their tests link them without the main window. clearvane_ui links it.
add_library(clearvane_ui_insights STATIC
  ${CMAKE_CURRENT_LIST_DIR}/insights_chart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_report.cpp
)
target_link_libraries(clearvane_ui_insights
  PUBLIC clearvane_core clearvane_scanner clearvane_storage clearvane_cleanup clearvane_ui_dialogs
         Qt6::Widgets
  PRIVATE clearvane_warnings)
