# The colour converters' programs have no benchmark of their own: their cost
# is one fetch per plane, measured with the render programs' passes.
