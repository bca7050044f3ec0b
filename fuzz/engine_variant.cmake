# kmv_engine_variant(NAME): a copy of the engine library from the same sources,
# reading and writing files in 61-byte blocks so that small inputs cross block
# boundaries inside lines and line ends. The fuzz targets and their replay
# tests link it; the engine itself, which the programs link, stays as it is.
function(kmv_engine_variant name)
  get_target_property(dir kmv_engine SOURCE_DIR)
  get_target_property(relative kmv_engine SOURCES)
  set(sources)
  foreach(source IN LISTS relative)
    if(IS_ABSOLUTE "${source}")
      list(APPEND sources "${source}")
    else()
      list(APPEND sources "${dir}/${source}")
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:kmv_engine,INCLUDE_DIRECTORIES>)
  target_link_libraries(${name} PUBLIC $<TARGET_PROPERTY:kmv_engine,LINK_LIBRARIES>)
  target_compile_definitions(${name} PUBLIC KMV_IO_BLOCK_BYTES=61)
endfunction()

set(KMV_FUZZ_TARGETS fuzz_records fuzz_fields fuzz_run)
