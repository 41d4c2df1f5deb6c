# With -DCMAKE_UNITY_BUILD=ON each target's files compile in batches of
# eight, one compiler run each: the headers, and every template and inline
# function they use, are then compiled once per batch instead of once per
# file, which is most of the build's time under the sanitizers.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Files that cannot share a batch (file-local names that another file of the
# same target declares too, or calls that another file's names would hide)
# compile alone; relative to the source folder. The test programs batch
# their files too: a helper that two test files of one program share lives
# in a header of that program's folder, and file-local names stay distinct.
set(ZR_UNITY_ALONE
  Classes/AppManager/AppManager.cpp
  Classes/HardwareManager/Network.cpp
  Classes/HardwareManager/RAMReclaimer.cpp
  Classes/HardwareManager/SMC.cpp
  Classes/menu/view/MenuBottomBarView.cpp
  helper/AppManager.cpp
  Platform/AppKit/MimeApps.cpp
  Platform/AppKit/StatusNotifierItem.cpp
  Platform/AppKit/X11/X11KeyCodes.cpp
  Platform/Darwin/Sysctl.cpp
  Platform/Foundation/NSRunLoop.cpp
  Platform/Foundation/NSStringPercent.cpp
  Platform/Foundation/NSURLBookmarks.cpp
  Platform/Foundation/NSUserScriptTask.cpp
  Platform/Foundation/PreferencesStore.cpp
  Platform/Foundation/URLParts.cpp
  Platform/Foundation/UserDatabase.cpp
  Platform/Security/ProcessIntegrity.cpp
  Platform/ServiceManagement/SystemdUnits.cpp
  Platform/Security/SecCode.cpp
  Platform/Security/SecTrust.cpp
  Sources/NSObject/DistributedCenterNotifications.cpp
  Sources/NSObject/WorkspaceCenterNotifications.cpp
  Sources/NSString/AESCrypt.cpp
  Sources/NSString/Cryptor.cpp
  Sources/WindowFrame/WindowFrame.cpp
  Sources/ZrAppleScript/ZrAppleScript.cpp
  Sources/ZrKit/DevicePublicAddress.cpp
  Sources/ZrShortcutView/ZrShortcutOptionPath.cpp
  Sources/ZrShortcutView/ZrShortcutResources.cpp
  Sources/ZrTheme/ZrTheme.cpp
  Sources/ZrUpdateManager/ZrUpdateManager.cpp
  Sources/ZrUpdateManager/ZrUpdateViewController.cpp
  Sources/ZrUpdateManager/ZrUpdateXMLModel.cpp
)

function(_zr_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _zr_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# At the end of configuration, when every target is known.
function(_zr_unity_batches)
  list(TRANSFORM ZR_UNITY_ALONE PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE alone)
  _zr_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(source IN_LIST alone)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _zr_unity_batches)
