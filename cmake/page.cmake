# Builds the page with Vite, compresses every built file with Brotli and compiles
# them into the executable (assembler .incbin plus a generated table).
set(PAGE_DIR ${CMAKE_SOURCE_DIR}/page)
set(PAGE_OUT ${CMAKE_BINARY_DIR}/page-dist)
file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS
  ${PAGE_DIR}/*.ts ${PAGE_DIR}/*.css ${PAGE_DIR}/*.html ${PAGE_DIR}/*.woff2 ${PAGE_DIR}/*.svg ${PAGE_DIR}/*.json)
list(FILTER page_inputs EXCLUDE REGEX "/node_modules/|/dist/")

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/page-dist.stamp
  COMMAND ${CMAKE_COMMAND} -E env QUILTPAD_PAGE_OUT=${PAGE_OUT} npx --no-install vite build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/page-dist.stamp
  WORKING_DIRECTORY ${PAGE_DIR}
  DEPENDS ${page_inputs} ${PAGE_DIR}/package-lock.json
  COMMENT "Building the page"
  VERBATIM)

add_executable(quiltpad_embed_gen tools/embed_gen.cpp)
target_compile_options(quiltpad_embed_gen PRIVATE ${QUILTPAD_WARNINGS})
target_link_libraries(quiltpad_embed_gen PRIVATE PkgConfig::BROTLI)
target_link_libraries(quiltpad_embed_gen PRIVATE pthread)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/embedded_page.S ${CMAKE_BINARY_DIR}/embedded_page.cpp
  COMMAND quiltpad_embed_gen ${PAGE_OUT} ${CMAKE_BINARY_DIR}/page-br
          ${CMAKE_BINARY_DIR}/embedded_page.S ${CMAKE_BINARY_DIR}/embedded_page.cpp
  DEPENDS quiltpad_embed_gen ${CMAKE_BINARY_DIR}/page-dist.stamp
  COMMENT "Compressing and embedding the page"
  VERBATIM)

add_library(quiltpad_page STATIC ${CMAKE_BINARY_DIR}/embedded_page.S ${CMAKE_BINARY_DIR}/embedded_page.cpp)
# The table is the shell's to serve: it is declared there.
target_link_libraries(quiltpad_page PUBLIC quiltpad_shell)
