# Install rules and the Debian package (cpack -G DEB from the build folder).
#
# An installed copy is laid out as <prefix>/bin/corvane (and its window, corvane-window,
# beside it) with its downloader in
# <prefix>/libexec/corvane/: the program looks for the tool there (form/run_folder.h), so the
# destinations are fixed rather than taken from GNUInstallDirs, which a distribution may
# point elsewhere.

set(corvane_app_id org.corvane.Corvane)
set(corvane_dist_dir ${PROJECT_SOURCE_DIR}/dist)

install(TARGETS corvane corvane_window RUNTIME DESTINATION bin)
if(TARGET corvane_downloader)
    install(TARGETS corvane_downloader RUNTIME DESTINATION libexec/corvane)
endif()
install(FILES ${corvane_dist_dir}/${corvane_app_id}.desktop DESTINATION share/applications)
# The user unit for a run without a window; systemd's user manager looks for it there.
install(FILES ${corvane_dist_dir}/corvane.service DESTINATION lib/systemd/user)
install(FILES ${corvane_dist_dir}/${corvane_app_id}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${corvane_dist_dir}/icons/${corvane_app_id}.svg
    DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${corvane_dist_dir}/icons/${corvane_app_id}.png
    DESTINATION share/icons/hicolor/256x256/apps)
# Manual pages and the changelog are installed compressed, as Debian does, with `gzip -9n`:
# no file name and no time stamp in the header, so the same text always makes the same bytes.
find_program(CORVANE_GZIP gzip REQUIRED)
set(corvane_compressed_dir ${CMAKE_BINARY_DIR}/dist)
foreach(name corvane.1 changelog)
    add_custom_command(OUTPUT ${corvane_compressed_dir}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${corvane_dist_dir}/${name} ${corvane_compressed_dir}/${name}
        COMMAND ${CORVANE_GZIP} -9nf ${corvane_compressed_dir}/${name}
        DEPENDS ${corvane_dist_dir}/${name} VERBATIM)
endforeach()
add_custom_target(corvane_compressed_dist ALL
    DEPENDS ${corvane_compressed_dir}/corvane.1.gz ${corvane_compressed_dir}/changelog.gz)
install(FILES ${corvane_compressed_dir}/corvane.1.gz DESTINATION share/man/man1)
# The window's page is the program's: corvane(1) describes both.
file(MAKE_DIRECTORY ${corvane_compressed_dir})
file(CREATE_LINK corvane.1.gz ${corvane_compressed_dir}/corvane-window.1.gz SYMBOLIC)
install(FILES ${corvane_compressed_dir}/corvane-window.1.gz DESTINATION share/man/man1)
# The package is Debian-native (its version has no Debian revision): changelog.gz.
install(FILES ${corvane_compressed_dir}/changelog.gz ${corvane_dist_dir}/copyright
    DESTINATION share/doc/corvane)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <developers@corvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find Xigua Video videos and download them into a folder")
# Lines as the package's description shows them: Debian's tools do not wrap.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Corvane collects videos of the Xigua Video site and downloads them into a"
    "folder. It watches authors' pages in a real browser (Chromium), collects"
    "from search, keyword and channel pages and from the app's category feed,"
    "keeps every video found as a queued task that survives restarts, downloads"
    "under a concurrency limit with a low-disk guard, checks other platforms for"
    "look-alike titles, and finds authors worth watching and exports them as CSV."
    ""
    "Each user's data is kept below ~/.local/share/Corvane.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Corvane)
set(CPACK_STRIP_FILES ON)
# The package's folders are 0755 whatever the umask of whoever builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries come from dpkg-shlibdeps; what the program starts or draws with is
# named here: the browser it drives and a font with the Chinese its window is written in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium, fonts-noto-cjk | fonts-wqy-microhei")
# FFmpeg joins videos whose picture and sound the site sends apart; without it every other
# video still downloads, and such a video fails saying that ffmpeg is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
include(CPack)
