# The application half of the GUI toolkit: application object and main loop, single instance, tray
# and menus, start-at-login, notifications, dialogs, links and the desktop. Included by
# src/CMakeLists.txt after the gui folder; adds its sources to vantrel_gui.
set(_gui_app ${CMAKE_CURRENT_LIST_DIR})

target_sources(vantrel_gui PRIVATE
  ${_gui_app}/app.cpp
  ${_gui_app}/autostart.cpp
  ${_gui_app}/desktop.cpp
  ${_gui_app}/fit_text.cpp
  ${_gui_app}/link.cpp
  ${_gui_app}/mainloop.cpp
  ${_gui_app}/menu.cpp
  ${_gui_app}/single_instance.cpp
  ${_gui_app}/theme_source.cpp
  ${_gui_app}/tray.cpp
  ${_gui_app}/tray_callback.cpp
)

if(WIN32)
  target_sources(vantrel_gui PRIVATE
    ${_gui_app}/win32/app_win32.cpp
    ${_gui_app}/win32/autostart_win32.cpp
    ${_gui_app}/win32/desktop_win32.cpp
    ${_gui_app}/win32/dialog_win32.cpp
    ${_gui_app}/win32/instance_lock.cpp
    ${_gui_app}/win32/link_win32.cpp
    ${_gui_app}/win32/tray_host.cpp
    ${_gui_app}/win32/window_host.cpp
  )
  target_link_libraries(vantrel_gui PUBLIC user32 gdi32 shell32 advapi32 ole32 version)
  vantrel_add_tests(gui_app_win_tests WINDOWS
    SOURCES ${_gui_app}/tests/app_win32_test.cpp
    LIBS vantrel_gui)
else()
  target_sources(vantrel_gui PRIVATE
    ${_gui_app}/headless/app_headless.cpp
  )
  vantrel_add_tests(gui_app_tests
    SOURCES
      ${_gui_app}/tests/app_test.cpp
      ${_gui_app}/tests/autostart_test.cpp
      ${_gui_app}/tests/desktop_test.cpp
      ${_gui_app}/tests/tray_test.cpp
      ${_gui_app}/tests/tray_callback_test.cpp
    LIBS vantrel_gui)
endif()
