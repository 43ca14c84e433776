# The test rig's compressors (never installed with the program):
#  - standin_mjpeg: the Motion JPEG and IMA ADPCM encoders, with libjpeg.
#  - MjpegCodec.dll: Video for Windows UYVY -> Motion JPEG compressor, with a
#    configuration dialog (installed through Drivers32 by scripts/register-codec.sh).
#  - Compressors.dll: DirectShow compressor filters in the compressor categories
#    (COM server, regsvr32), and one unbindable entry in each category.
set(CMP_DIR ${CMAKE_CURRENT_SOURCE_DIR}/compressors)

add_library(standin_mjpeg STATIC ${CMP_DIR}/CMjpegEncoder.cpp ${CMP_DIR}/CImaAdpcmEncoder.cpp)
target_include_directories(standin_mjpeg PUBLIC ${CMP_DIR})
target_link_libraries(standin_mjpeg PUBLIC jpeg_target)

add_library(MjpegCodec SHARED ${CMP_DIR}/CMjpegCodec.cpp ${CMP_DIR}/MjpegCodecEntry.cpp
            ${CMP_DIR}/MjpegCodec.rc ${CMP_DIR}/MjpegCodec.def)
set_target_properties(MjpegCodec PROPERTIES PREFIX "")
target_include_directories(MjpegCodec PRIVATE ${CMP_DIR} ${VIRESKA_ROOT})
target_link_libraries(MjpegCodec PRIVATE standin_mjpeg user32)

add_library(Compressors SHARED
  ${CMP_DIR}/CompressorsEntry.cpp ${CMP_DIR}/Compressors.def ${CMP_DIR}/Compressors.rc
  ${CMP_DIR}/CMjpegTransform.cpp ${CMP_DIR}/CMjpegFilter.cpp ${CMP_DIR}/CMjpegPage.cpp
  ${CMP_DIR}/CVfwMjpegFilter.cpp ${CMP_DIR}/CImaAdpcmFilter.cpp
  ${CMP_DIR}/CRepackedMjpegFilter.cpp ${CMP_DIR}/CRepackFilter.cpp)
set_target_properties(Compressors PROPERTIES PREFIX "")
target_include_directories(Compressors PRIVATE ${CMP_DIR})
target_link_libraries(Compressors PRIVATE streaming standin_mjpeg vfw32 user32)
