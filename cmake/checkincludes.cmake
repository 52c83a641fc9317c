# cmake -DFOLDER=<folder> -DROOT=<top folder> -DSTAMP=<file> -P checkincludes.cmake
#
# Fails when a source file under FOLDER includes a path that climbs out of its
# folder ("../styling/gbk.h", "render/../styling/gbk.h") or is absolute: such a
# path reaches any folder, passing by the include roots that keep each layer to
# the layers it links. On success it touches STAMP.

file(GLOB_RECURSE sources LIST_DIRECTORIES false
     "${FOLDER}/*.h" "${FOLDER}/*.hpp" "${FOLDER}/*.cpp" "${FOLDER}/*.cc")
set(found "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"]")
            continue()
        endif()
        set(path "${CMAKE_MATCH_1}")
        if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
            file(RELATIVE_PATH name "${ROOT}" "${source}")
            string(APPEND found "\n  ${name}: #include \"${path}\"")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "An include climbs out of its folder:${found}\n"
        "Include another folder's header by its folder and name (\"styling/gbk.h\"); "
        "the build lets a folder reach only the folders its library links.")
endif()
get_filename_component(stamp_folder "${STAMP}" DIRECTORY)
file(MAKE_DIRECTORY "${stamp_folder}")
file(TOUCH "${STAMP}")
