# A program that runs under node (the WebAssembly build's tests, simulator and benchmark): host
# files by their paths, synchronous start-up, room to grow.
function(towline_node_program target)
  if(EMSCRIPTEN)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
                        -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=4194304 -sEXIT_RUNTIME=1)
  endif()
endfunction()
