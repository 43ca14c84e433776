# StandIns.dll: boards, audio devices, Smart Tee, Infinite Pin Tee.
add_library(StandIns SHARED
  StandInsEntry.cpp StandIns.def
  BoardFormats.cpp CTestRigConfig.cpp PinCategory.cpp CAnalogPin.cpp
  CCaptureFilter.cpp CCapturePin.cpp CCrossbarFilter.cpp CTunerFilter.cpp
  CAudioCapture.cpp CAudioPin.cpp CCaptureQueue.cpp
  CTeeInput.cpp CSmartTee.cpp CSmartTeeOutput.cpp
  CInfTee.cpp CInfTeeOutput.cpp)
set_target_properties(StandIns PROPERTIES PREFIX "")
target_include_directories(StandIns PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(StandIns PRIVATE streaming picture strmiids ole32 oleaut32 uuid advapi32)
