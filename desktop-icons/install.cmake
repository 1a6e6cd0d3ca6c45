# Install rules for the desktop entry and the icons (included by the top-level build, which
# installs the program itself). Docks find the icon through the entry's Icon= name, which is the
# application identifier, in the hicolor theme.
include(GNUInstallDirs)
set(_desktop_icons "${CMAKE_CURRENT_LIST_DIR}")
set(_app_id "ir.talvo.desktop.skyfold")

install(FILES "${_desktop_icons}/${_app_id}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

foreach(_icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256" "icon.png;512x512")
    list(GET _icon 0 _file)
    list(GET _icon 1 _size)
    install(FILES "${_desktop_icons}/${_file}"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps"
            RENAME "${_app_id}.png")
endforeach()
