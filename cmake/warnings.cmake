# Applied to the project's own targets only; third-party code keeps its own flags.
function(mqdz_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(MQDZ_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
