# The data loaders: the archive's directory and fields, the PCX decoder, the R3D reader.
retrace_fuzz(NAME data_archive TARGET ${CMAKE_CURRENT_LIST_DIR}/data_archive.cpp
             SEEDS ${CMAKE_CURRENT_LIST_DIR}/data_archive_seeds.cpp LIBS retrace_render3d retrace_archive_builder)
retrace_fuzz(NAME data_pcx TARGET ${CMAKE_CURRENT_LIST_DIR}/data_pcx.cpp
             SEEDS ${CMAKE_CURRENT_LIST_DIR}/data_pcx_seeds.cpp LIBS retrace_data retrace_archive_builder)
retrace_fuzz(NAME data_r3d TARGET ${CMAKE_CURRENT_LIST_DIR}/data_r3d.cpp
             SEEDS ${CMAKE_CURRENT_LIST_DIR}/data_r3d_seeds.cpp LIBS retrace_render3d retrace_archive_builder)
