# Tests of the class library's window, dialog and string classes.
sd_test(NAME platform_mfc_ui_test SOURCES CStringTest.cpp DialogClassesTest.cpp JobAndMenuTest.cpp DEPS platform LABEL unit)
