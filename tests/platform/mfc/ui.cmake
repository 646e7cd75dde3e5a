# Tests of the class library's window, dialog and string classes.
sd_test(NAME platform_mfc_ui_test
  SOURCES CStringTest.cpp DialogClassesTest.cpp JobAndMenuTest.cpp PropertySheetTest.cpp FileDialogTest.cpp
    MouseRoutingTest.cpp
  DEPS platform
  LABEL unit)
sd_resources(TARGET platform_mfc_ui_test SCRIPT sheet_test.rc)
# A library with an application object of its own, loaded with the test program.
sd_shared(NAME sd_mfc_module_app SOURCES ModuleApp.cpp DEPS platform)
sd_test(NAME platform_mfc_module_app_test SOURCES ModuleAppTest.cpp DEPS platform sd_mfc_module_app LABEL unit)
